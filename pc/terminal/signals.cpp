// Signals: the terminal given back and every temporary file removed on any
// way out, a stop and a continue, a resize.
#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <new>

#include "pc/terminal/session_state.h"
#include "posix/files.h"
#include "posix/process.h"
#include "posix/temp_folder.h"

namespace pc::session {

namespace {

volatile sig_atomic_t inTermination = 0;
bool handlersInstalled = false;

void onResize(int) {
    int saved = errno;
    resized = 1;
    wakeKeyWait();
    errno = saved;
}

// Every temporary file goes and the terminal comes back, once, whichever
// way out came first.
void cleanUpOnce() {
    if (inTermination) return;
    inTermination = 1;
    posix::removeTempFolder();
}

}  // namespace

void restoreFromSignal() {
    if (screenActive && signalTty >= 0) {
        ssize_t ignored = cursorShown ? write(signalTty, restoreBytesCursorShown, restoreLengthCursorShown)
                                      : write(signalTty, restoreBytes, restoreLength);
        (void)ignored;
    }
    if ((rawActive || screenActive) && signalTty >= 0) tcsetattr(signalTty, TCSANOW, &originalModes);
    screenActive = 0;
    rawActive = 0;
}

// The way out of a failure that cannot go through the normal exit: clean
// up, give the terminal back, say why on `fd`, end with status 1.
[[noreturn]] void failureExit(const char* message, size_t length, int fd) {
    cleanUpOnce();
    restoreFromSignal();
    posix::writeAll(fd, message, length);
    _exit(1);
}

namespace {

// A child still running when the run is ended gets the signal too (its
// whole group when it has one of its own) and a moment to end, so no
// editor is left drawing over the shell.
void endRunningChild(int signal) {
    pid_t pid = posix::runningChild();
    // A hangup or an interrupt is passed on as it came; our own crash or a
    // quit only asks the child to end, without a core of its own.
    int forwarded = signal == SIGHUP || signal == SIGINT ? signal : SIGTERM;
    if (pid <= 0 || !posix::signalRunningChild(forwarded)) return;
    posix::childEndsWithin(pid, 1000);
}

void onTermination(int signal) {
    endRunningChild(signal);
    cleanUpOnce();
    restoreFromSignal();
    // An editor ended on the way may have left its own modes (raw, no
    // echo) where ours were given up for it: the ones from before we took
    // the terminal over go back all the same.
    if (modesSaved && signalTty >= 0) tcsetattr(signalTty, TCSANOW, &originalModes);
    modesSaved = 0;
    posix::reraiseDefault(signal);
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
    posix::reraiseDefault(SIGTSTP);  // stops here until SIGCONT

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
    // The whole page again at the next present, as after a resize; what
    // the cursor shows meanwhile is not known.
    cursorShown = 0;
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

}  // namespace

bool installJobControlHandlers() {
    struct sigaction action {};
    action.sa_handler = onResize;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, nullptr);
    struct sigaction stop {};
    sigaction(SIGTSTP, nullptr, &stop);
    if (stop.sa_handler == SIG_IGN) return false;
    stop = {};
    stop.sa_handler = onStop;
    sigemptyset(&stop.sa_mask);
    stop.sa_flags = SA_RESTART;
    sigaction(SIGTSTP, &stop, nullptr);
    return true;
}

void installSignalHandlers() {
    if (handlersInstalled) return;
    handlersInstalled = true;
    for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) installHandler(signal, true, 0);
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) installHandler(signal, false, SA_RESETHAND);
}

}  // namespace pc::session
