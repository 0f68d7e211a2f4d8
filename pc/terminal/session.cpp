#include "pc/terminal/session.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "posix/process.h"
#include "posix/temp_folder.h"
#include "pc/terminal/capabilities.h"
#include "pc/terminal/presenter.h"

namespace pc::terminal::session {

namespace {

constexpr uint16_t blankCell = 0x0720;
constexpr uint16_t pageMinColumns = 80;
constexpr uint16_t pageMinRows = 25;

// Alt+key as Esc + key in xterm, the mode saved first and put back after.
constexpr const char* altModeOn = "\x1b[?1036s\x1b[?1036h";
constexpr const char* altModeRestore = "\x1b[?1036r";

struct State {
    bool measured = false;
    uint16_t columns = 80, rows = 25;  // the video page, fixed at the measurement
    bool mono = false;
    std::vector<uint16_t> page;
    BiosCursor cursor;

    int tty = -1;
    int ttyError = 0;
    bool stdoutIsTerminal = false;
    Capabilities caps;
    std::unique_ptr<Presenter> presenter;
    std::optional<pc::codec::KeyDecoder> decoder;
    std::deque<pc::codec::BiosKey> keys;

    bool takenOver = false;      // ours: raw modes, our screen
    bool atexitRegistered = false;
    bool bellPending = false;
    std::string pendingOutput;   // sent with the next present
    std::string name;
    timespec start{};
};

State& state() {
    static State s;
    return s;
}

// What a signal handler may touch.
volatile sig_atomic_t rawActive = 0;     // our termios modes are set
volatile sig_atomic_t screenActive = 0;  // our screen is up (alternate screen, keypad)
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t inTermination = 0;
int signalTty = -1;
termios originalModes;
termios rawModes;
char enterBytes[256];
size_t enterLength = 0;
char restoreBytes[512];
size_t restoreLength = 0;
int wakePipe[2] = {-1, -1};
void (*volatile terminationCleanup)() = nullptr;
bool handlersInstalled = false;
bool stopHandled = false;  // SIGTSTP is ours (not ignored: job control)

void writeAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        ssize_t n = write(fd, data, length);
        if (n > 0) {
            data += n;
            length -= static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd out{fd, POLLOUT, 0};
            poll(&out, 1, 100);
        } else {
            return;  // the terminal is gone: nothing more to say to it
        }
    }
}

void startClock() {
    static bool started = false;
    if (!started) {
        clock_gettime(CLOCK_MONOTONIC, &state().start);
        started = true;
    }
}


void readTerminalSize(uint16_t& columns, uint16_t& rows) {
    State& s = state();
    winsize size{};
    if (s.tty >= 0 && ioctl(s.tty, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        columns = size.ws_col;
        rows = size.ws_row;
    } else {
        columns = 80;
        rows = 25;
    }
}

// Ends a wait for keys at once (from a signal handler: write only).
void wakeKeyWait() {
    if (wakePipe[1] >= 0) {
        char byte = 1;
        ssize_t ignored = write(wakePipe[1], &byte, 1);
        (void)ignored;
    }
}

void onResize(int) {
    int saved = errno;
    resized = 1;
    wakeKeyWait();
    errno = saved;
}

void restoreFromSignal() {
    if (screenActive && signalTty >= 0) {
        ssize_t ignored = write(signalTty, restoreBytes, restoreLength);
        (void)ignored;
    }
    if ((rawActive || screenActive) && signalTty >= 0) tcsetattr(signalTty, TCSANOW, &originalModes);
    screenActive = 0;
    rawActive = 0;
}

// Every temporary file goes and the terminal comes back, once, whichever
// way out came first.
void cleanUpOnce() {
    if (inTermination) return;
    inTermination = 1;
    void (*cleanup)() = terminationCleanup;
    if (cleanup != nullptr) cleanup();
    posix::removeTempFolder();
}

// The way out of a failure that cannot go through the normal exit: clean
// up, give the terminal back, say why on standard error, end with status 1.
[[noreturn]] void failureExit(const char* message, size_t length, int fd) {
    cleanUpOnce();
    restoreFromSignal();
    writeAll(fd, message, length);
    _exit(1);
}

// A child still running when the run is ended gets the signal too (its
// whole group when it has one of its own) and a moment to end, so no
// editor is left drawing over the shell.
void endRunningChild(int signal) {
    pid_t pid = posix::runningChild();
    if (pid <= 0 || !posix::signalRunningChild(signal)) return;
    for (int waited = 0; waited < 100; ++waited) {
        int status;
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno == ECHILD)) return;
        timespec pause{0, 10 * 1000000L};
        nanosleep(&pause, nullptr);
    }
}

void onTermination(int signal) {
    endRunningChild(signal);
    cleanUpOnce();
    restoreFromSignal();
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(signal, &standard, nullptr);
    raise(signal);
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, signal);
    sigprocmask(SIG_UNBLOCK, &mask, nullptr);
}

// Memory ran out in a C++ allocation (the backend's own state, a library
// container): no exception can be raised then, so end here as a String's
// failure ends, status 1, the terminal given back, with nothing allocated.
[[noreturn]] void outOfMemory() {
    static const char message[] = "\aERROR: memory allocation failure\n";
    failureExit(message, sizeof message - 1, STDOUT_FILENO);
}

[[maybe_unused]] const bool newHandlerInstalled = (std::set_new_handler(outOfMemory), true);

// A clock that starts with the program (the first use in the static
// initialisation is close enough). After the handler: it builds the state.
[[maybe_unused]] const bool clockStarted = (startClock(), true);

// Stopped (SIGTSTP from outside, or a suspended child stopping our whole
// process group): the terminal goes back while we are stopped and is taken
// again, repainted, when we continue.
void onStop(int) {
    int saved = errno;
    const bool hadRaw = rawActive, hadScreen = screenActive;
    // A search in a group of its own is not stopped by the terminal: it
    // stops and goes on with us.
    const bool childApart = posix::runningChildHasOwnGroup();
    if (childApart) posix::signalRunningChild(SIGSTOP);
    restoreFromSignal();
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(SIGTSTP, &standard, nullptr);
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGTSTP);
    raise(SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &mask, nullptr);  // stops here until SIGCONT

    struct sigaction again {};
    again.sa_handler = onStop;
    sigemptyset(&again.sa_mask);
    again.sa_flags = SA_RESTART;
    sigaction(SIGTSTP, &again, nullptr);
    if (childApart) posix::signalRunningChild(SIGCONT);
    if (hadRaw && tcsetattr(signalTty, TCSANOW, &rawModes) == 0) rawActive = 1;
    if (hadScreen) {
        ssize_t ignored = write(signalTty, enterBytes, enterLength);
        (void)ignored;
        screenActive = 1;
    }
    // The whole page again at the next present, as after a resize.
    resized = 1;
    wakeKeyWait();
    errno = saved;
}

void installHandler(int signal, bool keepIgnored, int flags) {
    struct sigaction old {};
    sigaction(signal, nullptr, &old);
    // A program started with the signal ignored (nohup) keeps it ignored.
    if (keepIgnored && old.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_handler = onTermination;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    sigaction(signal, &action, nullptr);
}

void buildRestoreBytes() {
    State& s = state();
    std::string enter = s.caps.enterScreen + s.caps.keypadOn + altModeOn;
    enterLength = std::min(enter.size(), sizeof enterBytes);
    std::memcpy(enterBytes, enter.data(), enterLength);

    std::string restore = "\x1b[0m";
    restore += s.caps.features.cursorNormal;
    restore += s.caps.keypadOff;
    restore += altModeRestore;
    restore += s.caps.leaveScreen;
    restoreLength = std::min(restore.size(), sizeof restoreBytes);
    std::memcpy(restoreBytes, restore.data(), restoreLength);
}

void setRawModes() {
    State& s = state();
    termios raw = originalModes;
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
    raw.c_lflag &= ~static_cast<tcflag_t>(ISIG | ICANON | ECHO | ECHONL | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    rawModes = raw;
    if (tcsetattr(s.tty, TCSANOW, &raw) == 0) rawActive = 1;
}

void restoreModes() {
    State& s = state();
    if (rawActive) tcsetattr(s.tty, TCSADRAIN, &originalModes);
    rawActive = 0;
}

void enterOurScreen() {
    State& s = state();
    s.pendingOutput += s.caps.enterScreen;
    s.pendingOutput += s.caps.keypadOn;
    s.pendingOutput += altModeOn;
    s.presenter->invalidate();
    screenActive = 1;
}

void leaveOurScreen() {
    State& s = state();
    if (!screenActive) return;
    s.pendingOutput.clear();
    writeAll(s.tty, restoreBytes, restoreLength);
    screenActive = 0;
}

[[noreturn]] void cannotUseTerminal(const char* reason) {
    std::fflush(stdout);
    std::string line = std::string(programName()) + ": cannot use the terminal: " + reason + "\n";
    failureExit(line.data(), line.size(), STDERR_FILENO);
}

void atExitGiveBack() { giveBack(); }

void applyResize() {
    State& s = state();
    uint16_t columns, rows;
    readTerminalSize(columns, rows);
    s.presenter->setTerminalSize(columns, rows);
    s.presenter->invalidate();
}

void drainWakePipe() {
    char buffer[64];
    while (wakePipe[0] >= 0 && read(wakePipe[0], buffer, sizeof buffer) > 0) {
    }
}

bool somethingToShow() {
    State& s = state();
    if (s.cursor.touched) return true;
    return std::any_of(s.page.begin(), s.page.end(), [](uint16_t cell) { return cell != blankCell; });
}

[[noreturn]] void terminalGone() {
    // As if the line had hung up; a program that ignores hangups still ends.
    raise(SIGHUP);
    std::fflush(stdout);
    // Nothing can be restored on a terminal that is gone.
    screenActive = 0;
    rawActive = 0;
    std::string line = std::string(programName()) + ": the terminal went away\n";
    failureExit(line.data(), line.size(), STDERR_FILENO);
}

void readTerminal() {
    State& s = state();
    uint8_t buffer[256];
    ssize_t n = read(s.tty, buffer, sizeof buffer);
    if (n > 0) {
        std::vector<pc::codec::BiosKey> decoded;
        s.decoder->feed(buffer, static_cast<size_t>(n), nowMs(), decoded);
        s.keys.insert(s.keys.end(), decoded.begin(), decoded.end());
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        terminalGone();
    }
}

}  // namespace

void measure() {
    State& s = state();
    if (s.measured) return;
    s.measured = true;
    startClock();
    s.tty = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (s.tty < 0) s.ttyError = errno;
    signalTty = s.tty;

    uint16_t columns, rows;
    readTerminalSize(columns, rows);
    // What the BIOS bytes can say: AH holds the columns, DL the rows - 1.
    // Never less than the 80 x 25 the programs draw for: a terminal that is
    // smaller at the start shows the page clipped, and all of it once it
    // is made larger.
    s.columns = std::max<uint16_t>(std::min<uint16_t>(columns, 255), pageMinColumns);
    s.rows = std::max<uint16_t>(std::min<uint16_t>(rows, 256), pageMinRows);
    s.page.assign(static_cast<size_t>(s.columns) * s.rows, blankCell);

    s.caps = detectCapabilities(s.tty >= 0 ? s.tty : STDOUT_FILENO);
    s.mono = s.caps.features.colours == ColourModel::monochrome;
    s.presenter = std::make_unique<Presenter>(s.columns, s.rows, s.caps.features);
    s.presenter->setTerminalSize(columns, rows);
    s.decoder.emplace(s.caps.features.utf8);

    // Standard output is our controlling terminal (the one /dev/tty opens).
    s.stdoutIsTerminal = s.tty >= 0 && isatty(STDOUT_FILENO) && tcgetsid(STDOUT_FILENO) == getsid(0);
    buildRestoreBytes();
    installSignalHandlers();
}

uint16_t pageColumns() { return measure(), state().columns; }
uint16_t pageRows() { return measure(), state().rows; }
bool monochrome() { return measure(), state().mono; }
uint16_t* page() { return measure(), state().page.data(); }
BiosCursor& cursor() { return state().cursor; }
bool takenOver() { return state().takenOver; }

bool consoleOnScreen() {
    measure();
    State& s = state();
    // Text that follows a drawn page belongs on that page.
    if (!s.takenOver && s.stdoutIsTerminal && somethingToShow()) ensureTakenOver();
    return s.takenOver && screenActive && s.stdoutIsTerminal;
}

void ensureTakenOver() {
    measure();
    State& s = state();
    if (s.takenOver) return;
    if (s.tty < 0) {
        std::string reason = std::string("/dev/tty: ") + std::strerror(s.ttyError);
        cannotUseTerminal(reason.c_str());
    }
    if (tcgetattr(s.tty, &originalModes) != 0) {
        std::string reason = std::string("/dev/tty: ") + std::strerror(errno);
        cannotUseTerminal(reason.c_str());
    }
    if (wakePipe[0] < 0 && pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        wakePipe[0] = wakePipe[1] = -1;
    }
    struct sigaction action {};
    action.sa_handler = onResize;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, nullptr);
    struct sigaction stop {};
    sigaction(SIGTSTP, nullptr, &stop);
    if (stop.sa_handler != SIG_IGN) {
        stopHandled = true;
        stop = {};
        stop.sa_handler = onStop;
        sigemptyset(&stop.sa_mask);
        stop.sa_flags = SA_RESTART;
        sigaction(SIGTSTP, &stop, nullptr);
    }
    if (!s.atexitRegistered) {
        std::atexit(atExitGiveBack);
        s.atexitRegistered = true;
    }
    setRawModes();
    if (!rawActive) {
        std::string reason = std::string("/dev/tty: ") + std::strerror(errno);
        cannotUseTerminal(reason.c_str());
    }
    enterOurScreen();
    s.takenOver = true;
    // The size may have changed since the measurement.
    applyResize();
}

void present() {
    measure();
    State& s = state();
    if (!s.takenOver) {
        if (!somethingToShow()) {
            // A beep needs no screen of ours.
            if (s.bellPending && s.tty >= 0) writeAll(s.tty, "\a", 1);
            s.bellPending = false;
            return;
        }
        ensureTakenOver();
    }
    if (resized) {
        resized = 0;
        drainWakePipe();
        applyResize();
    }
    std::string out;
    out.swap(s.pendingOutput);
    CursorState cursorState{s.cursor.row, s.cursor.column, (s.cursor.shape & 0x2000) == 0};
    s.presenter->present(s.page.data(), cursorState, out);
    if (s.bellPending) out += '\a';
    s.bellPending = false;
    if (!out.empty()) writeAll(s.tty, out.data(), out.size());
}

void beep() { state().bellPending = true; }

uint64_t nowMs() {
    startClock();
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const timespec& start = state().start;
    int64_t ms = (static_cast<int64_t>(now.tv_sec) - start.tv_sec) * 1000 +
                 (static_cast<int64_t>(now.tv_nsec) - start.tv_nsec) / 1000000;
    return static_cast<uint64_t>(ms < 0 ? 0 : ms);
}

void waitForInput(int64_t deadlineMs) {
    ensureTakenOver();
    State& s = state();
    std::vector<pc::codec::BiosKey> decoded;
    for (;;) {
        if (deadlineMs < 0 && !s.keys.empty()) return;
        uint64_t now = nowMs();
        if (deadlineMs >= 0 && static_cast<int64_t>(now) >= deadlineMs) return;
        int timeout = s.decoder->msUntilTimeout(now);
        if (deadlineMs >= 0) {
            int untilDeadline = static_cast<int>(std::min<int64_t>(deadlineMs - static_cast<int64_t>(now), 1 << 30));
            timeout = timeout < 0 ? untilDeadline : std::min(timeout, untilDeadline);
        }
        pollfd fds[2] = {{s.tty, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
        int ready = poll(fds, wakePipe[0] >= 0 ? 2 : 1, timeout);
        if (ready < 0 && errno != EINTR) terminalGone();
        if (ready > 0 && wakePipe[0] >= 0 && (fds[1].revents & POLLIN)) drainWakePipe();
        if (resized) {
            // The whole page again at once, clipped to the new size.
            present();
        }
        if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) readTerminal();
        decoded.clear();
        s.decoder->idle(nowMs(), decoded);
        s.keys.insert(s.keys.end(), decoded.begin(), decoded.end());
    }
}

namespace {

bool ended(pid_t pid) {
    siginfo_t info{};
    int done;
    do {
        done = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    } while (done < 0 && errno == EINTR);
    return done < 0 || info.si_pid == pid;
}

// The whole group goes: asked first, then made to, before the leader is
// reaped (so its id cannot have gone to another process).
void stopGroup(pid_t pid) {
    kill(-pid, SIGTERM);
    kill(-pid, SIGCONT);
    for (int waited = 0; waited < 8 && !ended(pid); ++waited) {
        timespec pause{0, 5 * 1000000L};
        nanosleep(&pause, nullptr);
    }
    kill(-pid, SIGKILL);
}

}  // namespace

bool watchKeysWhileRunning(pid_t pid) {
    ensureTakenOver();
    State& s = state();
    // Keys typed before the search are not meant to stop it.
    s.keys.clear();
    constexpr int64_t checkEveryMs = 10;
    while (!ended(pid)) {
        waitForInput(static_cast<int64_t>(nowMs()) + checkEveryMs);
        while (!s.keys.empty()) {
            pc::codec::BiosKey key = s.keys.front();
            s.keys.pop_front();
            if (key.character == 0x1B || key.character == 0x03) {
                stopGroup(pid);
                s.keys.clear();
                return true;
            }
            // Ctrl+Z: the stop handler takes the search along and repaints
            // when we go on.
            if (key.character == 0x1A && stopHandled) raise(SIGTSTP);
        }
    }
    return false;
}

pc::codec::BiosKey takeKey() {
    State& s = state();
    pc::codec::BiosKey key = s.keys.front();
    s.keys.pop_front();
    return key;
}

void handOverForChild(bool outputRedirected) {
    State& s = state();
    present();
    if (!s.takenOver) return;
    if (!outputRedirected) leaveOurScreen();
    restoreModes();
}

void takeBackAfterChild() {
    State& s = state();
    if (!s.takenOver) return;
    setRawModes();
    // What was typed while the child ran was meant for it.
    tcflush(s.tty, TCIFLUSH);
    s.keys.clear();
    s.decoder.emplace(s.caps.features.utf8);
    if (!screenActive) enterOurScreen();
    applyResize();
    present();
}

void giveBack() {
    State& s = state();
    if (!s.takenOver) return;
    leaveOurScreen();
    restoreModes();
    s.takenOver = false;
}

void setTerminationCleanup(void (*cleanup)()) {
    terminationCleanup = cleanup;
    installSignalHandlers();
}

void installSignalHandlers() {
    if (handlersInstalled) return;
    handlersInstalled = true;
    for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) installHandler(signal, true, 0);
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) installHandler(signal, false, SA_RESETHAND);
}

void setProgramName(const char* name) {
    if (name == nullptr) return;
    const char* slash = std::strrchr(name, '/');
    state().name = slash != nullptr ? slash + 1 : name;
}

const char* programName() {
    State& s = state();
    if (s.name.empty()) s.name = program_invocation_short_name;
    return s.name.c_str();
}

}  // namespace pc::terminal::session
