// Starts a program the way the Windows front end does: CreateProcessW with the
// program's path and a command line quoted for CommandLineToArgvW, no cmd.exe.
//   spawn.exe [--hold <file> | --append <file>] <program> <file of arguments>
// The file holds the arguments as bytes, each ended by a NUL, so that bytes no
// console or shell would pass unchanged (CP437 from 80h up, quotes, % ^ &)
// reach the program as they are: each is widened as the programs widen names.
// --hold: the file stays open meanwhile, as an editor holds it (read, write
// and delete access, others allowed to read only). --append: the program's
// standard output goes to the end of the file, a handle of this process's
// own, as the front end hands grep.com its list file. The exit status is the
// program's.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "windows/command_line.h"
#include "windows/wide.h"

int wmain(int argc, wchar_t** argv) {
    // The file of --hold or --append, opened as each says.
    HANDLE held = INVALID_HANDLE_VALUE;
    HANDLE output = INVALID_HANDLE_VALUE;
    const std::wstring option = argc == 5 ? argv[1] : L"";
    if (option == L"--hold" || option == L"--append") {
        const bool append = option == L"--append";
        SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
        const HANDLE h =
            CreateFileW(argv[2], append ? FILE_APPEND_DATA : GENERIC_READ | GENERIC_WRITE | DELETE,
                        append ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_READ,
                        append ? &inherited : nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            std::fprintf(stderr, "spawn.exe: cannot open %ls: error %lu\n", argv[2], GetLastError());
            return 2;
        }
        (append ? output : held) = h;
        argv += 2;
        argc -= 2;
    }
    if (argc != 3) {
        std::fputs("usage: spawn.exe [--hold file | --append file] program argument-file\n", stderr);
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::wstring> words;
    for (size_t at = 0; at < bytes.size();) {
        size_t end = bytes.find('\0', at);
        if (end == std::string::npos) end = bytes.size();
        words.push_back(windows::widen(std::string_view(bytes).substr(at, end - at)));
        at = end + 1;
    }
    std::wstring line = windows::quoteCommandLine(argv[1], words);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    if (output != INVALID_HANDLE_VALUE) {
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        si.hStdOutput = output;
        si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    }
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
    if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
    return int(status);
}
