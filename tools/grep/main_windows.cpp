// grep.com on Windows: the arguments come from the wide command line, split as
// CommandLineToArgvW splits it (the rule the callers quote by), and go on as
// bytes (posix/arguments.h), so a CP437 search text arrives as it was sent.
#include <windows.h>

#include <new>
#include <string>
#include <vector>

#include "posix/arguments.h"
#include "tools/grep/listing.h"
#include "tools/grep/program.h"
#include "windows/system.h"
#include "windows/wide.h"

namespace grep {

void say(std::string_view text) {
    const HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
    if (h == INVALID_HANDLE_VALUE || h == nullptr) return;
    DWORD mode, done;
    if (GetConsoleMode(h, &mode)) {
        // A console shows characters, not bytes.
        const std::wstring w = windows::widen(text);
        WriteConsoleW(h, w.data(), DWORD(w.size()), &done, nullptr);
        return;
    }
    writeAll(2, text.data(), text.size());
}

std::optional<std::string> environment(const char* name) { return windows::environmentVariable(name); }

void prepareToSearch() {
    // A drive without its disk is an error for the list, not a dialog box.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

bool writeList(const NameList& matches, std::string& why) {
    SetLastError(0);
    if (writeLines(1, matches)) return true;
    const DWORD err = GetLastError();
    why = errorText(int(err != 0 ? err : ERROR_WRITE_FAULT));
    return false;
}

}  // namespace grep

int main(int argc, char** argv) {
    std::vector<std::string> args;
    std::vector<char*> wordPointers;
    try {
        args = posix::programArguments(argc, argv);
        wordPointers = posix::argvOf(args);
    } catch (const std::bad_alloc&) {
        grep::say("grep.com: out of memory\n");
        return 1;
    }
    return grep::runProgram(int(args.size()), wordPointers.data());
}
