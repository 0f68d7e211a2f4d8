// A stand-in console editor for q.exe's tests: appends to the file that
// STANDIN_LOG names one line per argument it got ("arg <bytes>"), read
// back from the UTF-16 command line as q.exe's words would be, and the
// value of ELECTRON_RUN_AS_NODE ("env <value>" or "env unset"), then ends.
// STANDIN_EXIT, when set, is its exit code.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "windows/system.h"
#include "windows/wide.h"

int main() {
    std::optional<std::string> log = windows::environmentVariable("STANDIN_LOG");
    if (!log) return 3;
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!words) return 3;
    std::string out;
    for (int i = 1; i < count; ++i) out += "arg " + windows::narrow(words[i]) + "\n";
    LocalFree(words);
    std::optional<std::string> node = windows::environmentVariable("ELECTRON_RUN_AS_NODE");
    out += node ? "env " + *node + "\n" : "env unset\n";
    windows::Handle h(CreateFileW(windows::widen(*log).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    if (!h || !WriteFile(h.get(), out.data(), static_cast<DWORD>(out.size()), &written, nullptr)) return 3;
    std::optional<std::string> code = windows::environmentVariable("STANDIN_EXIT");
    return code ? std::atoi(code->c_str()) : 0;
}
