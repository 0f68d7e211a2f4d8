/*
 * Takes the arguments from the process's own wide command line; argv serves only when that split
 * fails.
 */
#include "posix/arguments.h"

#include <windows.h>
// after windows.h, whose types it uses
#include <shellapi.h>

#include "windows/wide.h"

namespace posix {

std::vector<std::string> programArguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> out;
    if (!wide) {
        for (int i = 0; i < argc; ++i) out.emplace_back(argv[i]);
        return out;
    }
    for (int i = 0; i < count; ++i) out.push_back(windows::narrow(wide[i]));
    // The pointers and their strings share one block, so this must follow the copying.
    LocalFree(wide);
    return out;
}

}  // namespace posix
