// A child for the platform layer's tests, a Windows program of its own:
//   probe args            each argument (from CommandLineToArgvW, narrowed)
//                         on standard output as "<length>:<bytes>\n"
//   probe exit N          ends with exit code N
//   probe env NAME        prints NAME's value, or "<unset>"
//   probe tree PIDFILE    starts "probe sleep", writes its pid to PIDFILE,
//                         then sleeps
//   probe sleep           sleeps a minute
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "posix/arguments.h"
#include "windows/command_line.h"
#include "windows/system.h"
#include "windows/wide.h"

int main(int argc, char** argv) {
    std::vector<std::string> args = posix::programArguments(argc, argv);
    if (args.size() < 2) return 2;
    const std::string& mode = args[1];
    _setmode(_fileno(stdout), _O_BINARY);
    if (mode == "args") {
        std::string out;
        for (size_t i = 2; i < args.size(); ++i) out += std::to_string(args[i].size()) + ":" + args[i] + "\n";
        std::fwrite(out.data(), 1, out.size(), stdout);
        return 0;
    }
    if (mode == "exit" && args.size() == 3) return std::atoi(args[2].c_str());
    if (mode == "env" && args.size() == 3) {
        std::string value = windows::environmentVariable(args[2]).value_or("<unset>");
        std::fwrite(value.data(), 1, value.size(), stdout);
        return 0;
    }
    if (mode == "sleep") {
        Sleep(60000);
        return 0;
    }
    if (mode == "tree" && args.size() == 3) {
        wchar_t path[MAX_PATH];
        GetModuleFileNameW(nullptr, path, MAX_PATH);
        std::wstring line = windows::quoteCommandLine(std::wstring_view(path), {L"sleep"});
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (!CreateProcessW(path, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
            return 3;
        std::string pid = std::to_string(pi.dwProcessId);
        HANDLE f = CreateFileW(windows::widen(args[2]).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD put;
        if (f == INVALID_HANDLE_VALUE ||
            !WriteFile(f, pid.data(), static_cast<DWORD>(pid.size()), &put, nullptr))
            return 4;
        CloseHandle(f);
        Sleep(60000);
        return 0;
    }
    return 2;
}
