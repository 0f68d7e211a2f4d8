// Runs a program on this console and tells whether it gave the console
// back as it was: the screen buffer that was active is again, with what
// was written on it, and the input mode is the same. Writes "given back"
// or what differs, and the program's exit code, to the file PROBE_LOG
// names.
//
//   console_probe.exe <program> [arguments...]
#include <windows.h>

#include <string>
#include <vector>

#include "windows/command_line.h"
#include "windows/system.h"
#include "windows/wide.h"

namespace {

constexpr std::wstring_view mark = L"the user's own line";

// A Ctrl+C on the console reaches every program on it: it is the child's.
BOOL WINAPI ignore(DWORD) { return TRUE; }

HANDLE openConsole(const wchar_t* name) {
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::optional<std::string> log = windows::environmentVariable("PROBE_LOG");
    if (!log || argc < 2) return 3;
    SetConsoleCtrlHandler(ignore, TRUE);
    windows::Handle out(openConsole(L"CONOUT$")), in(openConsole(L"CONIN$"));
    DWORD inputMode = 0, written = 0;
    CONSOLE_SCREEN_BUFFER_INFO before{};
    if (!GetConsoleMode(in.get(), &inputMode) || !GetConsoleScreenBufferInfo(out.get(), &before)) return 3;
    WriteConsoleW(out.get(), mark.data(), static_cast<DWORD>(mark.size()), &written, nullptr);

    std::vector<std::wstring> words(argv + 2, argv + argc);
    std::wstring commandLine = windows::quoteCommandLine(argv[1], words);
    STARTUPINFOW info{};
    info.cb = sizeof info;
    PROCESS_INFORMATION child{};
    if (!CreateProcessW(argv[1], commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &info, &child))
        return 3;
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(child.hProcess, &code);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);

    std::string result;
    windows::Handle now(openConsole(L"CONOUT$"));
    std::wstring shown(mark.size(), L' ');
    DWORD read = 0;
    ReadConsoleOutputCharacterW(now.get(), shown.data(), static_cast<DWORD>(shown.size()), before.dwCursorPosition,
                                &read);
    if (shown != mark) result += "the user's screen is not shown; ";
    DWORD inputNow = 0;
    GetConsoleMode(in.get(), &inputNow);
    if (inputNow != inputMode) result += "the input mode changed; ";
    if (result.empty()) result = "given back";
    result += "\nexit " + std::to_string(code) + "\n";
    windows::Handle file(CreateFileW(windows::widen(*log).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    WriteFile(file.get(), result.data(), static_cast<DWORD>(result.size()), &written, nullptr);
    return 0;
}
