// Ctrl+C, Ctrl+Break and the window closing, handled as the signals are on
// POSIX: the child asked to end, every temporary file removed, the user's
// console given back, the run ended. Ctrl+C while our screen is up is a key,
// as it is on a terminal in raw mode.
#include <io.h>
#include <windows.h>

#include <csignal>
#include <new>

#include "pc/console/session_state.h"
#include "posix/process.h"
#include "posix/temp_folder.h"

namespace pc::session {

namespace {

// How a run ended by Ctrl+C or Ctrl+Break ends on Windows.
constexpr UINT controlCExit = 0xC000013A;

std::atomic<bool> ending{false};

[[noreturn]] void endNow(UINT status) {
    // A second event while the first ends the run: that one finishes.
    if (ending.exchange(true)) {
        for (;;) Sleep(INFINITE);
    }
    pid_t child = posix::runningChild();
    if (child > 0 && posix::signalRunningChild(SIGTERM)) posix::childEndsWithin(child, 1000);
    posix::removeTempFolder();
    restoreUserConsole();
    ExitProcess(status);
}

BOOL WINAPI onControl(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        // A program on the console gets its own event: ours waits for it.
        if (childOnConsole) return TRUE;
        // Wine sends Ctrl+C as this event even with processed input off.
        if (event == CTRL_C_EVENT && takenOverFlag) {
            ++pendingCtrlC;
            if (wakeEvent != nullptr) SetEvent(wakeEvent);
            return TRUE;
        }
        endNow(controlCExit);
    default:
        // The window closes, the user logs off: the system ends us soon.
        endNow(controlCExit);
    }
}

// Memory ran out in a C++ allocation: no exception can be raised then, so
// end as a String's failure ends, status 1, the console given back.
[[noreturn]] void outOfMemory() {
    static const char message[] = "\aERROR: memory allocation failure\n";
    ending = true;
    posix::removeTempFolder();
    restoreUserConsole();
    _write(1, message, sizeof message - 1);
    ExitProcess(1);
}

[[maybe_unused]] const bool newHandlerInstalled = (std::set_new_handler(outOfMemory), true);

}  // namespace

void installSignalHandlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    SetConsoleCtrlHandler(onControl, TRUE);
}

}  // namespace pc::session
