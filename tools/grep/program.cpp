/*
 * Turns the argument list into a SearchRequest, runs the search, and reports the outcome as text
 * and an exit status. Usage errors end with 2 before anything is prepared; running out of memory
 * or failing to write the list ends with 1. Problem lines are printed ahead of the list and leave
 * the status alone.
 */
#include "tools/grep/program.h"

#include <cerrno>
#include <cstdlib>
#include <new>
#include <string>

#include "tools/grep/processors.h"
#include "tools/grep/walk.h"
#include "tools/option_letters.h"

namespace grep {

namespace {

// l, list names, is the only output there is: taken and ignored.
void sayUsage() {
    const std::string line = std::string("usage: grep.com [-") + option::wholeWord + option::ignoreCase +
                             option::subdirectories + "l] text spec...\n";
    say(line);
}

// TVREPL_THREADS: a worker count from 1 to 1024; anything else means one per core.
unsigned threadCount() {
    const std::optional<std::string> value = environment("TVREPL_THREADS");
    if (value && !value->empty()) {
        char* end = nullptr;
        // strtol tells of overflow only through errno, so it is cleared first. "8x" stops at the x
        // and "0" is out of range: both fall through to processorCount().
        errno = 0;
        long n = std::strtol(value->c_str(), &end, 10);
        if (errno == 0 && *end == '\0' && n >= 1 && n <= 1024) return unsigned(n);
    }
    return processorCount();
}

int run(int argc, const char* const* argv) {
    SearchRequest request;
    int next = 1;
    // Only the first argument can hold letters: in "-i -d *.txt", -d is the search text.
    if (next < argc && argv[next][0] == '-') {
        for (const char* p = argv[next] + 1; *p != '\0'; ++p) {
            if (*p == option::wholeWord) request.wholeWord = true;
            if (*p == option::ignoreCase) request.ignoreCase = true;
            if (*p == option::subdirectories) request.subdirectories = true;
        }
        ++next;
    }
    // With "-i foo", argc is 3 and next is 2: one word is left, so the spec is missing.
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
        // Empty specs are dropped, so the count above does not prove that one remains.
        if (argv[next][0] != '\0') request.specs.emplace_back(argv[next]);
    }
    if (request.specs.empty()) {
        say("grep.com: no file spec given\n");
        sayUsage();
        return 2;
    }
    request.threads = threadCount();
    if (std::optional<std::string> progress = environment("TVREPL_PROGRESS"))
        request.progressPath = *progress;

    prepareToSearch();

    SearchOutcome outcome;
    try {
        outcome = runSearch(request);
    } catch (const std::bad_alloc&) {
        // A throw loses what runSearch had gathered; if it returns with the flag set, its problems
        // are still printed.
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

    std::string why;
    if (!writeList(outcome.matches, why)) {
        // The list is the whole result: one that did not arrive is a failed run.
        say("grep.com: cannot write the list: " + why + "\n");
        return 1;
    }
    // An empty list also ends with 0.
    return 0;
}

}  // namespace

int runProgram(int argc, const char* const* argv) {
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        say("grep.com: out of memory\n");
        return 1;
    }
}

}  // namespace grep
