// The confirmation screens' terminal on POSIX: the controlling terminal
// (/dev/tty) in raw mode, on the alternate screen.
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>

#include "confirm.h"
#include "posix/files.h"

namespace q {

namespace {

// How long the bytes after an Esc may take to come for them to be one key.
constexpr int escapeSequenceMs = 40;
constexpr std::string_view enterScreen = "\x1b[?1049h\x1b[H\x1b[2J";
constexpr std::string_view leaveScreen = "\x1b[m\x1b[?25h\x1b[?1049l";

// The terminal's state, for restoreTerminalNow() in a signal handler.
std::atomic<int> ttyFd{-1};
termios savedModes{};
std::atomic<bool> resized{false};

void onResize(int) { resized.store(true); }

// Whether the locale's character set is UTF-8, as a terminal started in it
// shows text. Asked once; the C locale is put back, so nothing else in
// q.exe goes by the user's. (setlocale rather than newlocale, which keeps
// memory of its own where LOCPATH is set.)
bool localeIsUtf8() {
    static const bool utf8 = [] {
        const char* was = std::setlocale(LC_CTYPE, nullptr);
        std::string saved = was ? was : "C";
        bool yes =
            std::setlocale(LC_CTYPE, "") != nullptr && std::strcmp(::nl_langinfo(CODESET), "UTF-8") == 0;
        std::setlocale(LC_CTYPE, saved.c_str());
        return yes;
    }();
    return utf8;
}

}  // namespace

struct Terminal::Device {
    int fd = -1;
    bool utf8 = true;
};

Terminal::~Terminal() {
    if (!device_) return;
    write(leaveScreen);
    ::tcsetattr(device_->fd, TCSADRAIN, &savedModes);
    ttyFd.store(-1);
    ::signal(SIGWINCH, SIG_DFL);
    ::close(device_->fd);
    delete device_;
}

bool Terminal::open(std::string& error) {
    int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = std::string("no terminal to ask on: ") + std::strerror(errno);
        return false;
    }
    termios modes{};
    if (::tcgetattr(fd, &modes) != 0) {
        error = std::string("no terminal to ask on: ") + std::strerror(errno);
        ::close(fd);
        return false;
    }
    savedModes = modes;
    termios raw = modes;
    raw.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    device_ = new Device;
    device_->fd = fd;
    ttyFd.store(fd);
    ::tcsetattr(fd, TCSAFLUSH, &raw);
    struct sigaction sa {};
    sa.sa_handler = onResize;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGWINCH, &sa, nullptr);  // no SA_RESTART: the read returns to redraw
    device_->utf8 = localeIsUtf8();
    write(enterScreen);
    return true;
}

void Terminal::write(std::string_view bytes) { posix::writeAll(device_->fd, bytes.data(), bytes.size()); }

std::string Terminal::readKey() {
    for (;;) {
        if (resized.exchange(false)) return std::string(resizeKey);
        char c = 0;
        ssize_t n = ::read(device_->fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return {};
        std::string key(1, c);
        if (c != '\x1b') return key;
        // A lone Esc, or the start of a key's sequence: whatever follows at
        // once belongs to it.
        pollfd p{device_->fd, POLLIN, 0};
        while (::poll(&p, 1, escapeSequenceMs) > 0) {
            char more[64];
            ssize_t m = ::read(device_->fd, more, sizeof more);
            if (m <= 0) break;
            key.append(more, static_cast<size_t>(m));
        }
        return key;
    }
}

ScreenSize Terminal::screen() const {
    ScreenSize s;
    s.utf8 = device_->utf8;
    winsize ws{};
    if (::ioctl(device_->fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        s.cols = ws.ws_col;
        s.rows = ws.ws_row;
    }
    return s;
}

void restoreTerminalNow() {
    int fd = ttyFd.exchange(-1);
    if (fd < 0) return;
    (void)!::write(fd, leaveScreen.data(), leaveScreen.size());
    ::tcsetattr(fd, TCSADRAIN, &savedModes);
}

}  // namespace q
