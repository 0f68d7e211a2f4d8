// grep.com on Windows: the arguments come from the wide command line, split as
// CommandLineToArgvW splits it (the rule the callers quote by), and go on as
// UTF-8 bytes, each code unit that is no character as a byte of its own, so a
// CP437 search text arrives as it was sent.
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "tools/grep/listing.h"
#include "tools/grep/program.h"
#include "tools/grep/wide_stopgap.h"

namespace grep {

void say(std::string_view text) {
    const HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
    if (h == INVALID_HANDLE_VALUE || h == nullptr) return;
    DWORD mode, done;
    if (GetConsoleMode(h, &mode)) {
        // A console shows characters, not bytes.
        const std::wstring w = wide::widen(text);
        WriteConsoleW(h, w.data(), DWORD(w.size()), &done, nullptr);
        return;
    }
    writeAll(_fileno(stderr), text.data(), text.size());
}

std::optional<std::string> environment(const char* name) {
    const std::wstring wname = wide::widen(name);
    std::wstring value(256, L'\0');
    for (;;) {
        SetLastError(0);
        const DWORD n = GetEnvironmentVariableW(wname.c_str(), value.data(), DWORD(value.size()));
        if (n == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        if (n < value.size()) {
            value.resize(n);
            return wide::narrow(value);
        }
        value.resize(n);
    }
}

void prepareToSearch() {
    // A drive without its disk is an error for the list, not a dialog box.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

bool writeList(const NameList& matches, std::string& why) {
    SetLastError(0);
    if (writeLines(_fileno(stdout), matches)) return true;
    const DWORD err = GetLastError();
    why = errorText(int(err != 0 ? err : ERROR_WRITE_FAULT));
    return false;
}

}  // namespace grep

int main() {
    int argc = 0;
    wchar_t** wargv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (wargv == nullptr) {
        grep::say("grep.com: cannot read the command line\n");
        return 2;
    }
    std::vector<std::string> args;
    std::vector<const char*> argv;
    try {
        args.reserve(size_t(argc));
        for (int i = 0; i < argc; ++i) args.push_back(grep::wide::narrow(wargv[i]));
        for (const std::string& a : args) argv.push_back(a.c_str());
    } catch (const std::bad_alloc&) {
        grep::say("grep.com: out of memory\n");
        return 1;
    }
    LocalFree(wargv);
    argv.push_back(nullptr);
    return grep::runProgram(argc, argv.data());
}
