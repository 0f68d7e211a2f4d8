// qmac.exe: compiles the one-line macro source into the macro q.exe runs.
//
//   qmac.exe <compiled> <source> [/switch...]
//
// Switches (the front end passes /b /a-) change nothing here and are
// accepted and ignored. Silent on success: the front end shows whatever a
// companion prints.
#include <cstdio>
#include <string>
#include <vector>

#include "input_file.h"
#include "macro_format.h"
#include "macro_source.h"
#include "posix/arguments.h"
#include "write_compiled.h"

namespace {

constexpr const char* kProgram = "qmac.exe";
// Far above any line the front ends write (at most a few hundred bytes).
constexpr size_t kMaxSource = 1u << 20;

int usage() {
    std::fprintf(stderr, "usage: %s <compiled> <source> [/switch...]\n", kProgram);
    return 2;
}

}  // namespace

int main(int rawArgc, char** rawArgv) {
    std::vector<std::string> arguments = posix::programArguments(rawArgc, rawArgv);
    std::vector<char*> args = posix::argvOf(arguments);
    int argc = static_cast<int>(arguments.size());
    char** argv = args.data();
    if (argc < 3) return usage();
    // The names come first, as the front end writes them; a name may start
    // with '/' (an absolute path), a switch only follows them.
    for (int i = 3; i < argc; ++i)
        if (argv[i][0] != '/') return usage();
    const char* compiledName = argv[1];
    const char* sourceName = argv[2];
    if (!*compiledName || !*sourceName) return usage();

    std::string source, error;
    if (!tvmacro::readInputFile(sourceName, kMaxSource, source, error,
                                "longer than " + std::to_string(kMaxSource) + " bytes")) {
        std::fprintf(stderr, "%s: %s: cannot read: %s\n", kProgram, sourceName, error.c_str());
        return 1;
    }
    tvmacro::Macro macro;
    tvmacro::SourceError where;
    if (!tvmacro::parseMacroSource(source, macro, where)) {
        std::fprintf(stderr, "%s: %s: byte %zu: %s\n", kProgram, sourceName, where.offset,
                     where.message.c_str());
        return 1;
    }
    if (!qmac::writeCompiled(compiledName, tvmacro::encodeMacro(macro), error)) {
        std::fprintf(stderr, "%s: %s: cannot write: %s\n", kProgram, compiledName, error.c_str());
        return 1;
    }
    return 0;
}
