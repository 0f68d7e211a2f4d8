// Starts a program the way the Windows front end does: CreateProcessW with the
// program's path and a command line quoted for CommandLineToArgvW, no cmd.exe.
//   spawn.exe [--hold <file>] <program> <file of arguments>
// The file holds the arguments as bytes, each ended by a NUL, so that bytes no
// console or shell would pass unchanged (CP437 from 80h up, quotes, % ^ &)
// reach the program as they are: each is widened as the programs widen names.
// --hold: the file stays open meanwhile, as an editor holds it (read, write
// and delete access, others allowed to read only). The exit status is the
// program's.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/grep/wide_stopgap.h"

namespace {

// One word as CommandLineToArgvW reads it back: quoted when it holds a blank
// or a quote or is empty; a quote escaped, and the backslashes before a quote
// (or before the closing quote) doubled.
std::wstring quoted(const std::wstring& word) {
    if (!word.empty() && word.find_first_of(L" \t\"") == std::wstring::npos) return word;
    std::wstring out = L"\"";
    size_t slashes = 0;
    for (wchar_t c : word) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        out.append(c == L'"' ? 2 * slashes + 1 : slashes, L'\\');
        slashes = 0;
        out += c;
    }
    out.append(2 * slashes, L'\\');
    return out + L"\"";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    HANDLE held = INVALID_HANDLE_VALUE;
    if (argc == 5 && std::wstring(argv[1]) == L"--hold") {
        held = CreateFileW(argv[2], GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           0, nullptr);
        if (held == INVALID_HANDLE_VALUE) {
            std::fprintf(stderr, "spawn.exe: cannot hold the file: error %lu\n", GetLastError());
            return 2;
        }
        argv += 2;
        argc -= 2;
    }
    if (argc != 3) {
        std::fputs("usage: spawn.exe [--hold file] program argument-file\n", stderr);
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::wstring line = L"\"" + std::wstring(argv[1]) + L"\"";
    for (size_t at = 0; at < bytes.size();) {
        size_t end = bytes.find('\0', at);
        if (end == std::string::npos) end = bytes.size();
        line += L" " + quoted(grep::wide::widen(std::string_view(bytes).substr(at, end - at)));
        at = end + 1;
    }
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(argv[1], line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        std::fprintf(stderr, "spawn.exe: cannot start the program: error %lu\n", GetLastError());
        return 2;
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD status = 2;
    GetExitCodeProcess(pi.hProcess, &status);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    return int(status);
}
