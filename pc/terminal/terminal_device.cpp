// The terminal device and its modes: measured once, taken over at the first
// thing to show, presented, handed to a child and taken back, given back.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/terminal/session_state.h"
#include "posix/files.h"

namespace pc::session {

volatile sig_atomic_t rawActive = 0;
volatile sig_atomic_t screenActive = 0;
volatile sig_atomic_t modesSaved = 0;
volatile sig_atomic_t resized = 0;
int signalTty = -1;
termios originalModes;
termios rawModes;
char enterBytes[256];
size_t enterLength = 0;
char restoreBytes[512];
size_t restoreLength = 0;
char restoreBytesCursorShown[512];
size_t restoreLengthCursorShown = 0;
volatile sig_atomic_t cursorShown = 0;
int wakePipe[2] = {-1, -1};
bool stopHandled = false;

namespace {

constexpr uint16_t blankCell = 0x0720;
constexpr uint16_t pageMinColumns = 80;
constexpr uint16_t pageMinRows = 25;

// Alt+key as Esc + key in xterm, the mode saved first and put back after.
constexpr const char* altModeOn = "\x1b[?1036s\x1b[?1036h";
constexpr const char* altModeRestore = "\x1b[?1036r";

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

    std::string shown = "\x1b[0m";
    shown += s.caps.keypadOff;
    shown += altModeRestore;
    shown += s.caps.leaveScreen;
    restoreLengthCursorShown = std::min(shown.size(), sizeof restoreBytesCursorShown);
    std::memcpy(restoreBytesCursorShown, shown.data(), restoreLengthCursorShown);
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
    cursorShown = 0;
    screenActive = 1;
}

// Waits for the answer to a cursor report, so every answer the terminal
// owes to what was sent before it has come, and drops all of it: a
// terminal answers in order. Bounded: a terminal that never answers costs
// a short wait, once.
void drainReplies() {
    State& s = state();
    constexpr int64_t waitMs = 300;
    if (!posix::writeAll(s.tty, "\x1b[6n", 4)) return;
    const int64_t deadline = static_cast<int64_t>(nowMs()) + waitMs;
    // ESC [ digits ; digits R, seen byte by byte.
    int stage = 0;
    for (;;) {
        int64_t left = deadline - static_cast<int64_t>(nowMs());
        if (left <= 0) return;
        pollfd in{s.tty, POLLIN, 0};
        int ready = poll(&in, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || !(in.revents & POLLIN)) return;
        char buffer[256];
        ssize_t n = read(s.tty, buffer, sizeof buffer);
        if (n <= 0) return;
        for (ssize_t i = 0; i < n; ++i) {
            const char c = buffer[i];
            if (c == '\x1b') {
                stage = 1;
            } else if (stage == 1) {
                stage = c == '[' ? 2 : 0;
            } else if (stage >= 2) {
                if (c == 'R' && stage == 3) return;
                if (c == ';' && stage == 2)
                    stage = 3;
                else if (c < '0' || c > '9')
                    stage = 0;
            }
        }
    }
}

// Our screen goes, and with it every mode we set; a sequence the last
// present sent already (the normal cursor) is not sent again, since a
// terminal may answer it.
void leaveOurScreen() {
    State& s = state();
    if (!screenActive) return;
    s.pendingOutput.clear();
    if (s.presenter->cursorShown())
        posix::writeAll(s.tty, restoreBytesCursorShown, restoreLengthCursorShown);
    else
        posix::writeAll(s.tty, restoreBytes, restoreLength);
    screenActive = 0;
    if (s.caps.repliesPossible && rawActive) drainReplies();
}

[[noreturn]] void cannotUseTerminal(const char* reason) {
    std::fflush(stdout);
    std::string line = std::string(programName()) + ": cannot use the terminal: " + reason + "\n";
    failureExit(line.data(), line.size(), STDERR_FILENO);
}

void atExitGiveBack() { giveBack(); }

bool somethingToShow() {
    State& s = state();
    if (s.cursor.touched) return true;
    return std::any_of(s.page.begin(), s.page.end(), [](uint16_t cell) { return cell != blankCell; });
}

}  // namespace

State& state() {
    static State s;
    return s;
}

void startClock() {
    static bool started = false;
    if (!started) {
        clock_gettime(CLOCK_MONOTONIC, &state().start);
        started = true;
    }
}

void applyResize() {
    State& s = state();
    uint16_t columns, rows;
    readTerminalSize(columns, rows);
    s.presenter->setTerminalSize(columns, rows);
    s.presenter->invalidate();
    cursorShown = 0;
}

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

bool utf8Locale() { return measure(), state().caps.features.utf8; }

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
    modesSaved = 1;
    if (wakePipe[0] < 0 && pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        wakePipe[0] = wakePipe[1] = -1;
    }
    stopHandled = installJobControlHandlers();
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
            if (s.bellPending && s.tty >= 0) posix::writeAll(s.tty, "\a", 1);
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
    cursorShown = s.presenter->cursorShown();
    if (s.bellPending) out += '\a';
    s.bellPending = false;
    if (!out.empty()) posix::writeAll(s.tty, out.data(), out.size());
}

void beep() { state().bellPending = true; }

// A terminal has one sound: switching the speaker on is one beep.
void speaker(bool on, uint16_t) {
    static bool sounding = false;
    if (on && !sounding) beep();
    sounding = on;
}

uint64_t nowMs() {
    startClock();
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const timespec& start = state().start;
    int64_t ms = (static_cast<int64_t>(now.tv_sec) - start.tv_sec) * 1000 +
                 (static_cast<int64_t>(now.tv_nsec) - start.tv_nsec) / 1000000;
    return static_cast<uint64_t>(ms < 0 ? 0 : ms);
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
    modesSaved = 0;
    s.takenOver = false;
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

}  // namespace pc::session
