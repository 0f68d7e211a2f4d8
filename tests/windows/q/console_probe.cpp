// Runs a program on this console and tells whether it gave the console
// back as it was: the screen buffer that was active is again, with what
// was written on it, and the input mode is the same. Writes "given back"
// or what differs, and the program's exit code, to the file PROBE_LOG
// names.
//
// Meanwhile, once the file PROBE_SNAP names plus ".request" is there, the
// screen the program shows (the active buffer) goes to PROBE_SNAP, a row
// of characters ("c <text>") and one of attributes ("a <hex bytes>") for
// each row of the window: wine's terminal output cannot be trusted for
// colours.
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

bool exists(const std::string& name) {
    return GetFileAttributesW(windows::widen(name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void snapshot(const std::string& to) {
    windows::Handle screen(openConsole(L"CONOUT$"));
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(screen.get(), &info)) return;
    SHORT width = static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1);
    std::string out;
    for (SHORT row = info.srWindow.Top; row <= info.srWindow.Bottom; ++row) {
        std::vector<CHAR_INFO> cells(static_cast<size_t>(width));
        SMALL_RECT area{info.srWindow.Left, row, info.srWindow.Right, row};
        if (!ReadConsoleOutputW(screen.get(), cells.data(), COORD{width, 1}, COORD{0, 0}, &area)) return;
        std::wstring text;
        std::string attributes;
        for (const CHAR_INFO& c : cells) {
            text += c.Char.UnicodeChar;
            static const char hex[] = "0123456789abcdef";
            attributes += hex[(c.Attributes >> 4) & 15];
            attributes += hex[c.Attributes & 15];
        }
        out += "c " + windows::narrow(text) + "\na " + attributes + "\n";
    }
    DWORD written = 0;
    windows::Handle file(CreateFileW(windows::widen(to).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    WriteFile(file.get(), out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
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
    if (!CreateProcessW(argv[1], commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &info,
                        &child))
        return 3;
    std::optional<std::string> snap = windows::environmentVariable("PROBE_SNAP");
    while (WaitForSingleObject(child.hProcess, 100) == WAIT_TIMEOUT) {
        if (snap && exists(*snap + ".request")) {
            snapshot(*snap);
            DeleteFileW(windows::widen(*snap + ".request").c_str());
        }
    }
    DWORD code = 0;
    GetExitCodeProcess(child.hProcess, &code);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);

    std::string result;
    windows::Handle now(openConsole(L"CONOUT$"));
    std::wstring shown(mark.size(), L' ');
    DWORD read = 0;
    ReadConsoleOutputCharacterW(now.get(), shown.data(), static_cast<DWORD>(shown.size()),
                                before.dwCursorPosition, &read);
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
