/*
 * Starts a child with posix_spawn, waits for it and passes signals to it, and also tells whether a
 * given process still runs. spawn records the child in two atomics, which the signal functions
 * read and waitFor clears, so one child at a time is tracked. runAndWait does both steps; after
 * startInOwnGroup the caller must call finishChild, which reaps the child and clears the record.
 * childEnded and childEndsWithin look without reaping, so they belong between those two calls.
 */
#include "posix/process.h"

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "posix/fd.h"

extern char** environ;

namespace posix {

namespace {

std::atomic<pid_t> child{0};
std::atomic<bool> childGroup{false};  // the child leads a process group of its own
// A signal handler may read these, which is sound only for atomics that take no lock.
static_assert(std::atomic<pid_t>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

struct SpawnSetup {
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    SpawnSetup() {
        posix_spawnattr_init(&attributes);
        posix_spawn_file_actions_init(&actions);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// Ignores SIGINT and SIGQUIT while it lives.
struct InterruptsIgnored {
    struct sigaction oldInterrupt, oldQuit;
    InterruptsIgnored() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGINT, &ignore, &oldInterrupt);
        sigaction(SIGQUIT, &ignore, &oldQuit);
    }
    ~InterruptsIgnored() {
        sigaction(SIGINT, &oldInterrupt, nullptr);
        sigaction(SIGQUIT, &oldQuit, nullptr);
    }
    InterruptsIgnored(const InterruptsIgnored&) = delete;
    InterruptsIgnored& operator=(const InterruptsIgnored&) = delete;
};

// Ours, with each of `extra` in place of ours of its name.
std::vector<char*> childEnvironment(const char* const* extra) {
    // The entries are borrowed pointers into environ and extra; just the array is owned here, so
    // it must be used while both stand.
    std::vector<char*> out;
    auto nameLength = [](const char* assignment) {
        const char* equals = std::strchr(assignment, '=');
        return equals ? static_cast<size_t>(equals - assignment) : std::strlen(assignment);
    };
    for (char** e = environ; e && *e; ++e) {
        bool replaced = false;
        for (const char* const* x = extra; *x && !replaced; ++x) {
            size_t n = nameLength(*x);
            // The '=' test keeps longer names apart: PATH=/x has n = 4 and drops PATH=/bin but
            // keeps PATHS=/y.
            replaced = std::strncmp(*e, *x, n) == 0 && (*e)[n] == '=';
        }
        if (!replaced) out.push_back(*e);
    }
    for (const char* const* x = extra; *x; ++x) out.push_back(const_cast<char*>(*x));
    out.push_back(nullptr);
    return out;
}

// Starts the program; the pid or -1 with errno set.
pid_t spawn(const std::string& path, const char* const* words, uint16_t wordCount, const ChildStdio& stdio,
            bool ownGroup, const char* const* environment) {
    // Takes ownership at once, so our copies close on success and failure alike.
    Fd input{stdio.input}, output{stdio.output}, error{stdio.error};
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);

    std::vector<char*> argv;
    // Room for the name, the words and the ending null. argv points into name, which must outlive
    // the spawn.
    argv.reserve(wordCount + 2u);
    argv.push_back(name.data());
    for (uint16_t i = 0; i < wordCount; ++i) argv.push_back(const_cast<char*>(words[i]));
    argv.push_back(nullptr);

    SpawnSetup setup;
    sigset_t defaults, emptyMask;
    // An ignored signal stays ignored across exec, and runAndWait ignores SIGINT and SIGQUIT by
    // now, so the child needs them reset.
    sigemptyset(&defaults);
    for (int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGWINCH, SIGPIPE, SIGCHLD, SIGTSTP, SIGTTIN,
                       SIGTTOU, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGALRM, SIGUSR1, SIGUSR2}) {
        sigaddset(&defaults, signal);
    }
    sigemptyset(&emptyMask);
    posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    posix_spawnattr_setsigmask(&setup.attributes, &emptyMask);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (ownGroup) {
        // Group 0 means a new group whose id is the child's pid, which lets signalRunningChild
        // address it as -pid.
        posix_spawnattr_setpgroup(&setup.attributes, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&setup.attributes, flags);
    if (input.get() >= 0) posix_spawn_file_actions_adddup2(&setup.actions, input.get(), STDIN_FILENO);
    if (output.get() >= 0) posix_spawn_file_actions_adddup2(&setup.actions, output.get(), STDOUT_FILENO);
    if (error.get() >= 0) posix_spawn_file_actions_adddup2(&setup.actions, error.get(), STDERR_FILENO);

    // A signal handler that passes an ending signal on to the child must
    // see it from the moment it exists: held back until it is recorded (the
    // child starts with an empty mask of its own).
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    pid_t pid = 0;
    std::vector<char*> envp;
    if (environment) envp = childEnvironment(environment);
    int failed = posix_spawn(&pid, path.c_str(), &setup.actions, &setup.attributes, argv.data(),
                             environment ? envp.data() : environ);
    if (failed == 0) {
        // The flag goes first, so whoever sees the pid sees the right flag with it.
        childGroup.store(ownGroup);
        child.store(pid);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (failed != 0) {
        // posix_spawn returns its error and need not set errno.
        errno = failed;
        return -1;
    }
    return pid;
}

// Result for a wait status, as runAndWait gives it.
int statusResult(int status) {
    // Death by SIGTERM, 15, gives 143, and so does exit(143); waitStatus tells them apart.
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return notStarted;
}

int waitFor(pid_t pid, int* waitStatus = nullptr) {
    int status = 0;
    pid_t waited;
    do {
        waited = waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    // Once reaped, the pid may go to another process, so the record must not keep offering it for
    // signals.
    child.store(0);
    childGroup.store(false);
    if (waited < 0) return notStarted;
    if (waitStatus) *waitStatus = status;
    return statusResult(status);
}

}  // namespace

int runAndWait(const std::string& path, const char* const* words, uint16_t wordCount, const ChildStdio& stdio,
               int* waitStatus, const char* const* environment) {
    // Set before the spawn so that Ctrl+C does not end this process while the child runs; the old
    // actions return when this goes out of scope.
    InterruptsIgnored ignored;
    pid_t pid = spawn(path, words, wordCount, stdio, false, environment);
    if (pid < 0) return notStarted;
    return waitFor(pid, waitStatus);
}

pid_t startInOwnGroup(const std::string& path, const char* const* words, uint16_t wordCount,
                      const ChildStdio& stdio, const char* const* environment) {
    return spawn(path, words, wordCount, stdio, true, environment);
}

bool runningChildHasOwnGroup() { return child.load() > 0 && childGroup.load(); }

int finishChild(pid_t pid, int* waitStatus) { return waitFor(pid, waitStatus); }

bool signalRunningChild(int signal) {
    pid_t pid = child.load();
    if (pid <= 0) return false;
    // A negative pid signals the whole group: child 4200 leading its own gets kill(-4200).
    kill(childGroup.load() ? -pid : pid, signal);
    return true;
}

pid_t runningChild() { return child.load(); }

bool childEnded(pid_t pid) {
    // Zeroed because with WNOHANG waitid succeeds even when nothing has ended, and si_pid must
    // then not match.
    siginfo_t info{};
    int done;
    do {
        done = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    } while (done < 0 && errno == EINTR);
    return done < 0 || info.si_pid == pid;
}

bool childEndsWithin(pid_t pid, int graceMs) {
    constexpr int stepMs = 5;
    // With graceMs 12 it checks after 0, 5, 10 and 15 ms of pauses and then gives up; with 0 it
    // checks once and never sleeps.
    for (int waited = 0; !childEnded(pid); waited += stepMs) {
        if (waited >= graceMs) return false;
        timespec pause{0, stepMs * 1000000L};
        nanosleep(&pause, nullptr);
    }
    return true;
}

void reraiseDefault(int signal) {
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    // The default must be in place before raise, or the current handler would catch the signal
    // again.
    sigaction(signal, &standard, nullptr);
    // Held back while its handler runs: it comes when unblocked.
    raise(signal);
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, signal);
    sigprocmask(SIG_UNBLOCK, &mask, nullptr);
}

bool eraseFile(const char* name) { return unlink(name) == 0 || errno == ENOENT; }

unsigned long long processStartTime(pid_t pid) {
    char name[64];
    std::snprintf(name, sizeof name, "/proc/%ld/stat", static_cast<long>(pid));
    FILE* f = std::fopen(name, "re");
    if (!f) return 0;
    char line[1024];
    size_t got = std::fread(line, 1, sizeof line - 1, f);
    std::fclose(f);
    line[got] = 0;
    // The command name in parentheses may hold blanks and ')': the fields
    // are counted from its last ')'.
    const char* p = std::strrchr(line, ')');
    if (!p) return 0;
    ++p;
    // p stands on the blank before field 3. Nineteen steps take it to the blank before field 22.
    for (int field = 3; field < 22; ++field) {
        p = std::strchr(p + 1, ' ');
        if (!p) return 0;
    }
    return std::strtoull(p + 1, nullptr, 10);
}

bool processGone(pid_t pid, unsigned long long start) {
    if (pid <= 0) return false;
    unsigned long long now = processStartTime(pid);
    // A pid alone proves nothing: recorded start 5000 and current start 9000 mean a later process
    // has it.
    if (now != 0) return now != start;
    // No stat to read: gone, unless /proc itself is missing.
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

}  // namespace posix
