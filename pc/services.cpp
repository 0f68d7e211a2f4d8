// The PC services every screen backend shares, over the session it gives
// (pc/session.h): the keyboard's shift flags, the clock, the ports, console
// output and its replay, running commands and the reasons kept for standard
// error, the way out.
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <thread>

#include "pc/codec/cp437.h"
#include "pc/pc.h"
#include "pc/session.h"
#include "pc/teletype.h"
#include "posix/files.h"
#include "posix/lookup.h"
#include "posix/process.h"
#include "posix/temp_folder.h"

namespace pc {

namespace session = pc::session;
using session::reportFailure;

namespace {

int pendingScanCode = -1;   // readCharNoEcho: the scan code still to give
uint8_t shiftFlags = 0x80;  // Insert on
uint8_t port61 = 0, port42 = 0, port43 = 0;
// The timer's divisor, written low byte then high byte.
uint16_t divisor = 0;
bool highByteNext = false;

void (*exitHook)() = nullptr;
bool exitHookRan = false;

// Console lines shown on our screen since the last keystroke: a failure
// message must not vanish with the alternate screen.
char replay[4096];
size_t replayLength = 0;

void remember(const char* text, size_t length) {
    if (length >= sizeof replay) {
        text += length - sizeof replay;
        length = sizeof replay;
    }
    if (replayLength + length > sizeof replay) {
        size_t drop = replayLength + length - sizeof replay;
        std::memmove(replay, replay + drop, replayLength - drop);
        replayLength -= drop;
    }
    std::memcpy(replay + replayLength, text, length);
    replayLength += length;
}

void writeReplay() {
    for (size_t i = 0; i < replayLength; ++i) {
        if (replay[i] == '\r' && i + 1 < replayLength && replay[i + 1] == '\n') continue;
        std::fputc(replay[i], stdout);
    }
    replayLength = 0;
}

void teletype(const char* text, size_t length) {
    session::BiosCursor& cursor = session::cursor();
    pc::TeletypeCursor position{cursor.row, cursor.column};
    int bells = pc::teletypeWrite(session::page(), session::pageColumns(), session::pageRows(), position,
                                  text, length);
    cursor.row = position.row;
    cursor.column = position.column;
    if (bells > 0) session::beep();
    remember(text, length);
}

}  // namespace

// ---- Video --------------------------------------------------------------------

VideoMode getVideoMode() {
    return VideoMode{static_cast<uint8_t>(session::monochrome() ? 7 : 3),
                     static_cast<uint8_t>(session::pageColumns())};
}

uint16_t getFontInfo() { return static_cast<uint16_t>(session::pageRows() - 1); }

uint16_t* videoMemory() { return session::page(); }

uint16_t getCursorShape() { return session::cursor().shape; }

void setCursorShape(uint16_t shape) {
    session::cursor().shape = shape;
    session::cursor().touched = true;
}

void setCursorPosition(uint8_t row, uint8_t column) {
    session::cursor().row = row;
    session::cursor().column = column;
    session::cursor().touched = true;
}

// ---- Keyboard -----------------------------------------------------------------

Keystroke readKeystroke() {
    session::ensureTakenOver();
    session::present();
    session::waitForInput(-1);
    pc::codec::BiosKey key = session::takeKey();
    if (key.character == 0 && key.scanCode == 0x52) shiftFlags ^= 0x80;
    replayLength = 0;
    return Keystroke{key.character, key.scanCode};
}

bool keystrokeWaiting() { return session::keyWaiting(); }

uint8_t readShiftFlags() { return static_cast<uint8_t>((shiftFlags & 0x80) | session::modifierFlags()); }

uint8_t readCharNoEcho() {
    if (pendingScanCode >= 0) {
        uint8_t scanCode = static_cast<uint8_t>(pendingScanCode);
        pendingScanCode = -1;
        return scanCode;
    }
    Keystroke key = readKeystroke();
    if (key.character == 0) pendingScanCode = key.scanCode;
    return key.character;
}

// ---- Clock --------------------------------------------------------------------

uint32_t clockHundredths() { return static_cast<uint32_t>(session::nowMs() / 10); }

void idleUntil(uint32_t until) {
    session::present();
    uint64_t now = session::nowMs();
    int32_t left = static_cast<int32_t>(until - static_cast<uint32_t>(now / 10));
    if (left <= 0) return;
    // The moment the clock reads `until`.
    int64_t deadline = static_cast<int64_t>(now / 10 + static_cast<uint64_t>(left)) * 10;
    session::pauseUntil(deadline);
}

// ---- Ports ---------------------------------------------------------------------

uint8_t portIn(uint16_t port) {
    switch (port) {
    case 0x61: return port61;
    case 0x42: return port42;
    case 0x43: return port43;
    default: return 0xFF;
    }
}

void portOut(uint16_t port, uint8_t value) {
    switch (port) {
    case 0x61: {
        // The speaker sounds while the timer gate and the speaker data bits
        // are both set.
        bool wasOn = (port61 & 3) == 3;
        port61 = value;
        bool on = (value & 3) == 3;
        if (on != wasOn) session::speaker(on, divisor);
        break;
    }
    case 0x42:
        port42 = value;
        if (highByteNext)
            divisor = static_cast<uint16_t>((divisor & 0x00FF) | value << 8);
        else
            divisor = static_cast<uint16_t>((divisor & 0xFF00) | value);
        highByteNext = !highByteNext;
        if (!highByteNext) session::speaker((port61 & 3) == 3, divisor);
        break;
    case 0x43:
        // A new mode for channel 2 starts its divisor over at the low byte.
        port43 = value;
        highByteNext = false;
        break;
    default: break;
    }
}

// ---- DOS services ---------------------------------------------------------------

bool findProgram(const char* fileName) {
    if (fileName == nullptr) return false;
    return !posix::findInDirectories(fileName, posix::currentSearchDirectories()).empty();
}

namespace {

// Reasons and warnings for standard error, written after the terminal is
// given back.
std::string& laterReports() {
    static std::string reports;
    return reports;
}

std::string programLabel(const Command& command, const std::string& path) {
    if (path.empty()) return command.program;
#ifdef _WIN32
    size_t slash = path.find_last_of("/\\");
#else
    size_t slash = path.rfind('/');
#endif
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A nonzero result's reason, as the user would want it on standard error.
void reportResult(const std::string& label, int result, int waitStatus) {
    if (result == 0 || result == posix::notStarted) return;
    reportFailure(label.c_str(), session::endReason(result, waitStatus).c_str());
}

// Where the child's standard input, output and error come from; false
// (the reason kept) when a file cannot be made.
bool openChildStdio(const Command& command, const std::string& label, posix::ChildStdio& stdio,
                    bool emptyInput) {
    if (command.outputFile != nullptr) {
        stdio.output = posix::openNewFile(command.outputFile, O_WRONLY);
        if (stdio.output < 0) {
            reportFailure(command.outputFile, std::strerror(errno));
            return false;
        }
    }
    if (command.errorFile != nullptr) {
        stdio.error = posix::openNewFile(command.errorFile, O_WRONLY);
        if (stdio.error < 0) {
            reportFailure(command.errorFile, std::strerror(errno));
            if (stdio.output >= 0) close(stdio.output);
            stdio.output = -1;
            return false;
        }
    }
    if (command.keepsScreen && !command.onTerminal) {
        // Nothing of it may reach our screen.
        if (stdio.error < 0) stdio.error = session::openChildDevice(session::ChildDevice::discardedOutput);
        if (stdio.output < 0 && stdio.error >= 0) stdio.output = session::duplicateForChild(stdio.error);
    }
    if (command.onTerminal) {
        // The terminal itself, whatever our own descriptors were pointed at.
        for (int* fd : {&stdio.input, &stdio.output, &stdio.error}) {
            if (*fd >= 0) continue;
            *fd = session::openChildDevice(fd == &stdio.input ? session::ChildDevice::terminalInput
                                                              : session::ChildDevice::terminalOutput);
            if (*fd < 0)
                reportFailure((label + ": " + session::terminalDeviceName).c_str(), std::strerror(errno));
        }
    } else if (emptyInput) {
        stdio.input = session::openChildDevice(session::ChildDevice::emptyInput);
    }
    return true;
}

// What every run begins with: our output flushed, the program found and
// its standard streams opened; false (the reason kept) when it cannot start.
struct Prepared {
    std::string path;
    std::string label;
    posix::ChildStdio stdio;
};

bool prepareRun(const Command& command, bool emptyInput, Prepared& run) {
    std::fflush(stdout);
    if (command.program == nullptr) return false;
    run.path = posix::resolveProgram(command.program, posix::currentSearchDirectories());
    if (run.path.empty()) {
        reportFailure(command.program, "program not found");
        return false;
    }
    run.label = programLabel(command, run.path);
    return openChildStdio(command, run.label, run.stdio, emptyInput);
}

}  // namespace

namespace {

// Waits for `pid`, a child whose whole tree can be stopped, with the screen
// and the keyboard ours: where `stoppable`, Esc or Ctrl+C stops the tree
// (true) and every key typed is dropped; Ctrl+Z suspends us and it where the
// system has job control; every other key is kept, in order, for the reads
// that follow. `whileRunning`, when given, is called about every 100 ms with
// the hundredths passed, and what it drew presented. False when the child
// ended by itself; it is not reaped here either way.
bool watchKeysWhileRunning(pid_t pid, bool stoppable, WhileRunning whileRunning) {
    session::ensureTakenOver();
    std::deque<codec::BiosKey>& keys = session::keys();
    // Keys typed before the run are kept, and do not stop it.
    size_t scanned = keys.size();
    constexpr uint64_t tickMs = 100;
    const uint64_t started = session::nowMs();
    uint64_t lastTick = started;
    while (!posix::childEnded(pid)) {
        // Runs one after another (a file each) are mostly short: for its
        // first tenth of a second a run's end is seen within a millisecond,
        // later within 10 ms.
        int64_t checkAfterMs = session::nowMs() - started < 100 ? 1 : 10;
        session::waitForInput(static_cast<int64_t>(session::nowMs()) + checkAfterMs);
        while (scanned < keys.size()) {
            codec::BiosKey key = keys[scanned];
            if (stoppable && (key.character == 0x1B || key.character == 0x03)) {
                session::stopChildTree(pid);
                keys.clear();
                return true;
            }
            if (key.character == 0x1A && session::suspendsOnCtrlZ()) {
                keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(scanned));
                session::suspendWithChild();
                continue;
            }
            ++scanned;
        }
        uint64_t now = session::nowMs();
        if (whileRunning != nullptr && now - lastTick >= tickMs) {
            lastTick = now;
            whileRunning(static_cast<uint32_t>((now - started) / 10));
            session::present();
        }
    }
    return false;
}

// A program that never uses the terminal, run with our screen up and in our
// modes: what the user types meanwhile is ours, kept for what comes next
// (the stop keys aside, where it may be stopped).
int runBesideScreen(const Command& command, bool stoppable, WhileRunning whileRunning) {
    Prepared run;
    if (!prepareRun(command, true, run)) return posix::notStarted;
    session::ensureTakenOver();
    session::present();
    pid_t pid =
        posix::startInOwnGroup(run.path, command.words, command.wordCount, run.stdio, command.environment);
    if (pid < 0) {
        reportFailure(run.label.c_str(), std::strerror(errno));
        return posix::notStarted;
    }
    bool cancelled = watchKeysWhileRunning(pid, stoppable, whileRunning);
    int waitStatus = 0;
    int result = posix::finishChild(pid, &waitStatus);
    if (cancelled) return commandCancelled;
    reportResult(run.label, result, waitStatus);
    return result;
}

}  // namespace

int runCommand(const Command& command) {
    if (command.keepsScreen && !command.onTerminal) return runBesideScreen(command, false, nullptr);
    Prepared run;
    if (!prepareRun(command, false, run)) return posix::notStarted;
    session::handOverForChild(command.outputFile != nullptr && !command.onTerminal);
    errno = 0;
    int waitStatus = 0;
    int result = posix::runAndWait(run.path, command.words, command.wordCount, run.stdio, &waitStatus,
                                   command.environment);
    if (result == posix::notStarted)
        reportFailure(run.label.c_str(), errno != 0 ? std::strerror(errno) : "could not start");
    session::takeBackAfterChild();
    reportResult(run.label, result, waitStatus);
    return result;
}

int fileDelete(const char* name) { return posix::eraseFile(name) ? 0 : 1; }

int runStoppableCommand(const Command& command, WhileRunning whileRunning) {
    return runBesideScreen(command, true, whileRunning);
}

const char* tempFilePath(const char* name) {
    const char* path = posix::tempFilePath(session::programName(), name);
    static bool reported = false;
    if (path == nullptr && !reported) {
        reported = true;
        std::string reason = std::strerror(errno);
        reportFailure("cannot make a private folder for temporary files", reason.c_str());
    }
    return path;
}

bool isTempFile(const char* name) { return posix::isTempFile(name); }

void reportLater(const char* text) {
    laterReports() += text;
    laterReports() += '\n';
}

void consoleWrite(const char* text, size_t length) {
    session::measure();
    if (session::consoleOnScreen()) {
        teletype(text, length);
    } else {
        std::fwrite(text, 1, length, stdout);
    }
}

void consoleLine(const char* text) {
    consoleWrite(text, std::strlen(text));
    if (session::consoleOnScreen()) {
        teletype("\r\n", 2);
        session::present();
    } else {
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
}

void errorLine(const char* text) {
    std::fflush(stdout);
    std::fputs(text, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void fileNameForDisplay(const char* name, char* out, size_t outSize) {
    if (outSize == 0) return;
    if (session::utf8Locale()) {
        codec::utf8ToCp437(name, out, outSize);
        return;
    }
    std::strncpy(out, name, outSize - 1);
    out[outSize - 1] = 0;
}

void exitProgram(int status) {
    if (!exitHookRan) {
        exitHookRan = true;
        if (exitHook != nullptr) exitHook();
    }
    posix::removeTempFolder();
    session::present();
    session::giveBack();
    if (status != 0) writeReplay();
    std::fflush(stdout);
    if (!laterReports().empty()) {
        std::fputs(laterReports().c_str(), stderr);
        std::fflush(stderr);
        laterReports().clear();
    }
    std::exit(status);
}

void setExitHook(void (*hook)()) { exitHook = hook; }

void setProgramName(const char* name) { session::setProgramName(name); }

void session::sleepUntil(int64_t deadlineMs) {
    for (;;) {
        int64_t ms = deadlineMs - static_cast<int64_t>(session::nowMs());
        if (ms <= 0) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

void session::reportFailure(const char* what, const char* reason) {
    std::string line = std::string(session::programName()) + ": " + what + ": " + reason;
    reportLater(line.c_str());
}

}  // namespace pc
