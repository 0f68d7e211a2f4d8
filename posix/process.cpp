#include "posix/process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <vector>

extern char** environ;

namespace posix {

namespace {

std::atomic<pid_t> child{0};
static_assert(std::atomic<pid_t>::is_always_lock_free);

// Closes a descriptor when it goes out of scope.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) close(fd);
    }
};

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

}  // namespace

int openOutputFile(const char* name) {
    if (name == nullptr || *name == '\0') return -1;
    return open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

int runAndWait(const std::string& path, const char* const* words, uint16_t wordCount, int outputFd,
               int* waitStatus) {
    Descriptor output{outputFd};
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);

    std::vector<char*> argv;
    argv.reserve(wordCount + 2u);
    argv.push_back(name.data());
    for (uint16_t i = 0; i < wordCount; ++i) argv.push_back(const_cast<char*>(words[i]));
    argv.push_back(nullptr);

    SpawnSetup setup;
    sigset_t defaults, emptyMask;
    sigemptyset(&defaults);
    for (int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGWINCH, SIGPIPE, SIGCHLD, SIGTSTP,
                       SIGTTIN, SIGTTOU, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGALRM,
                       SIGUSR1, SIGUSR2}) {
        sigaddset(&defaults, signal);
    }
    sigemptyset(&emptyMask);
    posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    posix_spawnattr_setsigmask(&setup.attributes, &emptyMask);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    if (outputFd >= 0) posix_spawn_file_actions_adddup2(&setup.actions, outputFd, STDOUT_FILENO);

    InterruptsIgnored ignored;
    pid_t pid = 0;
    if (posix_spawn(&pid, path.c_str(), &setup.actions, &setup.attributes, argv.data(), environ) != 0) {
        return notStarted;
    }
    child.store(pid);
    // Our copy of the output descriptor is not the child's business any more.
    if (output.fd >= 0) {
        close(output.fd);
        output.fd = -1;
    }
    int status = 0;
    pid_t waited;
    do {
        waited = waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    child.store(0);
    if (waited < 0) return notStarted;
    if (waitStatus) *waitStatus = status;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return notStarted;
}

pid_t runningChild() { return child.load(); }

int eraseFiles(const char* const* names, uint16_t count) {
    int result = 0;
    for (uint16_t i = 0; i < count; ++i) {
        if (unlink(names[i]) != 0 && errno != ENOENT) result = 1;
    }
    return result;
}

}  // namespace posix
