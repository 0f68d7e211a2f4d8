// A stand-in console editor for q.exe's tests: appends to the file that
// STANDIN_LOG names one line per argument it got ("arg <bytes>"), read
// back from the UTF-16 command line as q.exe's words would be, whether
// the script after -S (vim) or -l (emacs) is there ("script there"), and
// the value of ELECTRON_RUN_AS_NODE ("env <value>" or "env unset"), then
// ends. STANDIN_EXIT, when set, is its exit code.
//
// With STANDIN_KEY set it first says "STAND-IN EDITOR" on the console and
// waits for a key, so that a test knows when it has the console.
//
// With STANDIN_HOLD=<file> it is another program holding that file open
// (for reading, others may read and write it but not delete or rename
// it): it says so by making <file>.held and ends once <file>.release is
// there.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "windows/system.h"
#include "windows/wide.h"

namespace {

bool exists(const std::string& name) {
    return GetFileAttributesW(windows::widen(name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

int hold(const std::string& name) {
    windows::Handle h(CreateFileW(windows::widen(name).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!h) return 3;
    windows::Handle(CreateFileW(windows::widen(name + ".held").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                0, nullptr));
    for (int i = 0; i < 1200 && !exists(name + ".release"); ++i) Sleep(50);
    return 0;
}

void waitForKey() {
    windows::Handle out(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    windows::Handle in(CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    DWORD n = 0;
    WriteConsoleW(out.get(), L"STAND-IN EDITOR", 15, &n, nullptr);
    INPUT_RECORD record{};
    while (ReadConsoleInputW(in.get(), &record, 1, &n))
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) break;
}

}  // namespace

int main() {
    if (std::optional<std::string> held = windows::environmentVariable("STANDIN_HOLD")) return hold(*held);
    std::optional<std::string> log = windows::environmentVariable("STANDIN_LOG");
    if (!log) return 3;
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!words) return 3;
    std::string out;
    for (int i = 1; i < count; ++i) {
        std::string word = windows::narrow(words[i]);
        out += "arg " + word + "\n";
        std::wstring before = words[i - 1];
        if ((before == L"-S" || before == L"-l") && exists(word)) out += "script there\n";
    }
    LocalFree(words);
    std::optional<std::string> node = windows::environmentVariable("ELECTRON_RUN_AS_NODE");
    out += node ? "env " + *node + "\n" : "env unset\n";
    windows::Handle h(CreateFileW(windows::widen(*log).c_str(), FILE_APPEND_DATA,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    if (!h || !WriteFile(h.get(), out.data(), static_cast<DWORD>(out.size()), &written, nullptr)) return 3;
    if (windows::environmentVariable("STANDIN_KEY")) waitForKey();
    std::optional<std::string> code = windows::environmentVariable("STANDIN_EXIT");
    return code ? std::atoi(code->c_str()) : 0;
}
