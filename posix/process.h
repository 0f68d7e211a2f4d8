// Running an outside program without a shell: its words reach it as argv,
// so no quote, $, backquote, ; or > in them can change what runs.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace posix {

// Result of a program that could not be started (not found, output file not
// creatable, exec failure).
constexpr int notStarted = -1;

// Descriptors a child gets as its standard input, output and error; -1
// leaves ours. The run closes each in every case.
struct ChildStdio {
    int input = -1;
    int output = -1;
    int error = -1;
};

// Runs `path` with argv [name of path, words...], its standard input, output
// and error from `stdio`, and waits for it. SIGINT and SIGQUIT are ignored
// meanwhile, as system() does, so Ctrl+C reaches only the child; the child
// starts with default signal actions and an empty signal mask. Result: 0 for
// exit status 0, the exit status, 128 + the signal for a child killed by
// one, notStarted when it could not start. `waitStatus`, when given,
// receives the child's raw wait status, for a caller that must tell an exit
// status of 130 from death by SIGINT.
// `environment`, when not null, holds "NAME=value" texts (ended by a null)
// that the child gets in its environment in place of ours of that name.
int runAndWait(const std::string& path, const char* const* words, uint16_t wordCount, const ChildStdio& stdio,
               int* waitStatus = nullptr, const char* const* environment = nullptr);

// Starts `path` as runAndWait does, but in a process group of its own and
// without waiting, so the caller can watch the keyboard and stop the whole
// group. The descriptors of `stdio` are closed here. The pid, or -1 (errno).
// It is the running child until finishChild.
pid_t startInOwnGroup(const std::string& path, const char* const* words, uint16_t wordCount,
                      const ChildStdio& stdio, const char* const* environment = nullptr);
// Waits for a child of startInOwnGroup (blocking) and gives its result;
// `waitStatus` as for runAndWait.
int finishChild(pid_t pid, int* waitStatus = nullptr);

// The child being waited for, or 0: async-signal-safe, for forwarding
// SIGTERM and SIGHUP to it.
pid_t runningChild();
// Sends `signal` to the running child, to its whole group when it has one
// of its own. Async-signal-safe; false when no child runs.
bool signalRunningChild(int signal);
// The running child leads a process group of its own (async-signal-safe).
bool runningChildHasOwnGroup();

// Whether `pid`, a child of ours, has ended (or is no child to wait for).
// It is not reaped, so its id cannot go to another process while the
// caller may still signal it or its group. Async-signal-safe.
bool childEnded(pid_t pid);
// Waits up to `graceMs` for `pid` to end, as childEnded tells; true when it
// did. Async-signal-safe.
bool childEndsWithin(pid_t pid, int graceMs);

// Ends this process by `signal` with the signal's default action, so whoever
// started it sees how it ended. Returns only where that action does not end
// it (a stop, once continued). Async-signal-safe.
void reraiseDefault(int signal);

// Removes the named file: true when it is gone (removed now or never
// there); false, errno telling why, when it could not be removed.
bool eraseFile(const char* name);

// The start time of process `pid` (clock ticks after boot, field 22 of
// /proc/<pid>/stat): with the pid it tells a process from a later one that
// got the same pid. 0 when it cannot be read (the process is gone).
unsigned long long processStartTime(pid_t pid);

// The process that had `pid` and started at `start` runs no more (the pid
// is free, or another process has it now).
bool processGone(pid_t pid, unsigned long long start);

}  // namespace posix
