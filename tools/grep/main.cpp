// grep.com: lists the files that contain a literal text.
//   grep.com -<letters> <text> <spec>...
// Letters: w whole word, i ignore case, d also every subfolder, l list names (the
// only output there is); any other letter is ignored. Each spec is a wildcard
// pattern, a folder part in front of it saying where to look.
#include <sys/resource.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "posix/files.h"
#include "tools/grep/program.h"

namespace {

// Workers keep a folder open while its entries are searched; allow what the
// system allows.
void raiseFileLimit() {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// A search outlives no one: when the program that started it dies, so does it.
// A parent that died before the signal was asked for is seen by the changed
// parent id.
void endWithParent() {
#ifdef __linux__
    const pid_t parent = ::getppid();
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) == 0 && ::getppid() != parent) ::raise(SIGKILL);
#endif
}

}  // namespace

namespace grep {

void say(std::string_view text) { posix::writeAll(STDERR_FILENO, text.data(), text.size()); }

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

void prepareToSearch() {
    // A reader that goes away is a write error below, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
    raiseFileLimit();
}

bool writeList(const NameList& matches, std::string& why) {
    errno = 0;
    if (writeLines(STDOUT_FILENO, matches)) return true;
    const int err = errno != 0 ? errno : EIO;  // a write of nothing leaves errno alone
    why = std::strerror(err);
    return false;
}

}  // namespace grep

int main(int argc, char** argv) {
    endWithParent();
#ifdef __GLIBC__
    // One heap for all threads: a heap of each worker's own held a third of a
    // MiB it never gave back, and the workers allocate too seldom to wait on
    // its lock (at fifteen threads as fast as with a heap each).
    mallopt(M_ARENA_MAX, 1);
#endif
    return grep::runProgram(argc, argv);
}
