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

// The file that receives a child's standard output, created or emptied
// (0666 before umask). -1 on failure.
int openOutputFile(const char* name);

// Runs `path` with argv [name of path, words...], its standard output into
// `outputFd` when that is >= 0 (closed here in every case), and waits for it.
// SIGINT and SIGQUIT are ignored meanwhile, as system() does, so Ctrl+C
// reaches only the child; the child starts with default signal actions and
// an empty signal mask. Result: 0 for exit status 0, the exit status, 128 +
// the signal for a child killed by one, notStarted when it could not start.
// `waitStatus`, when given, receives the child's raw wait status, for a
// caller that must tell an exit status of 130 from death by SIGINT.
int runAndWait(const std::string& path, const char* const* words, uint16_t wordCount, int outputFd,
               int* waitStatus = nullptr);

// The child being waited for, or 0: async-signal-safe, for forwarding
// SIGTERM and SIGHUP to it.
pid_t runningChild();

// Removes each named file: 0 when every one is gone (removed now or never
// there), 1 when one could not be removed.
int eraseFiles(const char* const* names, uint16_t count);

}  // namespace posix
