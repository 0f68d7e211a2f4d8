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
#include <new>
#include <string>
#include <string_view>

#include "posix/files.h"
#include "tools/grep/listing.h"
#include "tools/grep/processors.h"
#include "tools/grep/walk.h"
#include "tools/option_letters.h"

namespace {

void say(std::string_view text) { posix::writeAll(STDERR_FILENO, text.data(), text.size()); }

// l, list names, is the only output there is: taken and ignored.
void sayUsage() {
    const std::string line = std::string("usage: grep.com [-") + option::wholeWord + option::ignoreCase +
                             option::subdirectories + "l] text spec...\n";
    say(line);
}

// TVREPL_THREADS: a worker count from 1 to 1024; anything else means one per core.
unsigned threadCount() {
    const char* value = std::getenv("TVREPL_THREADS");
    if (value != nullptr && *value != '\0') {
        char* end = nullptr;
        errno = 0;
        long n = std::strtol(value, &end, 10);
        if (errno == 0 && *end == '\0' && n >= 1 && n <= 1024) return unsigned(n);
    }
    return grep::processorCount();
}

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

int run(int argc, char** argv) {
    endWithParent();
#ifdef __GLIBC__
    // One heap for all threads: a heap of each worker's own held a third of a
    // MiB it never gave back, and the workers allocate too seldom to wait on
    // its lock (at fifteen threads as fast as with a heap each).
    mallopt(M_ARENA_MAX, 1);
#endif
    grep::SearchRequest request;
    int next = 1;
    if (next < argc && argv[next][0] == '-') {
        for (const char* p = argv[next] + 1; *p != '\0'; ++p) {
            if (*p == option::wholeWord) request.wholeWord = true;
            if (*p == option::ignoreCase) request.ignoreCase = true;
            if (*p == option::subdirectories) request.subdirectories = true;
        }
        ++next;
    }
    if (argc - next < 2) {
        say(argc - next == 1 ? "grep.com: no file spec given\n" : "grep.com: no search text given\n");
        sayUsage();
        return 2;
    }
    request.text = argv[next++];
    if (request.text.empty()) {
        say("grep.com: the search text is empty\n");
        sayUsage();
        return 2;
    }
    for (; next < argc; ++next) {
        if (argv[next][0] != '\0') request.specs.emplace_back(argv[next]);
    }
    if (request.specs.empty()) {
        say("grep.com: no file spec given\n");
        sayUsage();
        return 2;
    }
    request.threads = threadCount();
    if (const char* progress = std::getenv("TVREPL_PROGRESS")) request.progressPath = progress;

    // A reader that goes away is a write error below, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
    raiseFileLimit();

    grep::SearchOutcome outcome;
    try {
        outcome = grep::runSearch(request);
    } catch (const std::bad_alloc&) {
        outcome.outOfMemory = true;
    }
    for (const std::string& line : outcome.problems) {
        say(line);
        say("\n");
    }
    if (outcome.outOfMemory) {
        // A partial list would pass for the whole result.
        say("grep.com: out of memory; the search is incomplete\n");
        return 1;
    }

    errno = 0;
    if (!grep::writeLines(STDOUT_FILENO, outcome.matches)) {
        // The list is the whole result: one that did not arrive is a failed run.
        const int err = errno != 0 ? errno : EIO;  // a write of nothing leaves errno alone
        say("grep.com: cannot write the list: ");
        say(std::strerror(err));
        say("\n");
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        say("grep.com: out of memory\n");
        return 1;
    }
}
