// Waiting for a condition, and for a process to end, with a bound: the one
// copy the pseudo-terminal tests share.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/files.h"

namespace support {

// Polls until the predicate holds or the time is up; it is asked once more
// at the deadline, so a wait that ran out on a slow poll still sees it.
inline bool waitUntil(const std::function<bool()>& predicate, int timeoutMs, int pollMs = 10) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (predicate()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
    }
    return predicate();
}

// Field `field` of /proc/<pid>/stat counted from the one after the command
// name (0: the state, 1: the parent); empty when the process is gone. The
// name may hold spaces and parentheses: it ends at the last ')'.
inline std::string procStatField(pid_t pid, int field) {
    std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    size_t paren = stat.rfind(')');
    if (paren == std::string::npos || paren + 2 > stat.size()) return {};
    std::istringstream rest(stat.substr(paren + 2));
    std::string value;
    for (int k = 0; k <= field; ++k) {
        value.clear();
        rest >> value;
    }
    return value;
}

// Gone, or only a zombie nobody has reaped yet.
inline bool processGone(pid_t pid) {
    std::string state = procStatField(pid, 0);
    return state.empty() || state == "Z";
}

// A pid that was never found (-1, 0) is a failure, not a process that ended.
inline bool waitGone(pid_t pid, int timeoutMs) {
    return pid > 0 && waitUntil([pid] { return processGone(pid); }, timeoutMs, 5);
}

}  // namespace support
