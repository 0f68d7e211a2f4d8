// Waiting for keys: the terminal's bytes decoded as they come, the wake-up
// of a signal, and the wait on a search the keyboard can stop.
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "pc/terminal/session_state.h"
#include "posix/process.h"

namespace pc::session {

// Ends a wait for keys at once (from a signal handler: write only).
void wakeKeyWait() {
    if (wakePipe[1] >= 0) {
        char byte = 1;
        ssize_t ignored = write(wakePipe[1], &byte, 1);
        (void)ignored;
    }
}

void drainWakePipe() {
    char buffer[64];
    while (wakePipe[0] >= 0 && read(wakePipe[0], buffer, sizeof buffer) > 0) {
    }
}

namespace {

[[noreturn]] void terminalGone() {
    // As if the line had hung up; a program that ignores hangups still ends.
    raise(SIGHUP);
    std::fflush(stdout);
    // Nothing can be restored on a terminal that is gone.
    screenActive = 0;
    rawActive = 0;
    modesSaved = 0;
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

// The whole group goes: asked first, then made to, before the leader is
// reaped (so its id cannot have gone to another process).
void stopGroup(pid_t pid) {
    kill(-pid, SIGTERM);
    kill(-pid, SIGCONT);
    posix::childEndsWithin(pid, 40);
    kill(-pid, SIGKILL);
}

}  // namespace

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
            int untilDeadline =
                static_cast<int>(std::min<int64_t>(deadlineMs - static_cast<int64_t>(now), 1 << 30));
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

void pauseUntil(int64_t deadlineMs) {
    if (takenOver()) {
        // Keys typed meanwhile are decoded with the time they came.
        waitForInput(deadlineMs);
        return;
    }
    sleepUntil(deadlineMs);
}

void stopChildTree(pid_t pid) { stopGroup(pid); }

bool suspendsOnCtrlZ() { return stopHandled; }

// The stop handler takes the child along and repaints when we go on.
void suspendWithChild() { raise(SIGTSTP); }

std::deque<pc::codec::BiosKey>& keys() { return state().keys; }

bool keyWaiting() {
    ensureTakenOver();
    State& s = state();
    pollfd tty = {s.tty, POLLIN, 0};
    if (poll(&tty, 1, 0) > 0 && (tty.revents & (POLLIN | POLLHUP | POLLERR))) readTerminal();
    // An Esc that came last is told from the start of a longer key only
    // when its time is up.
    int pendingMs = s.decoder->msUntilTimeout(nowMs());
    if (pendingMs >= 0) waitForInput(static_cast<int64_t>(nowMs()) + pendingMs + 1);
    return !s.keys.empty();
}

// A terminal sends no key for a modifier alone.
uint8_t modifierFlags() { return 0; }

pc::codec::BiosKey takeKey() {
    State& s = state();
    pc::codec::BiosKey key = s.keys.front();
    s.keys.pop_front();
    return key;
}

}  // namespace pc::session
