// What running a command and the environment are on Windows: the devices a
// child gets (the user's console, NUL), how it ended, the environment in
// UTF-16.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <string>

#include "pc/console/session_state.h"
#include "pc/pc.h"
#include "windows/wide.h"

namespace pc {

const char* getEnvironment(const char* name) {
    if (name == nullptr) return nullptr;
    const wchar_t* value = _wgetenv(windows::widen(name).c_str());
    if (value == nullptr) return nullptr;
    // Each name keeps its own copy, so an earlier answer for another name
    // stays valid.
    static std::map<std::string, std::string> values;
    std::string& held = values[name];
    held = windows::narrow(value);
    return held.c_str();
}

void setEnvironment(const char* name, const char* value) {
    if (name == nullptr) return;
    // The C runtime's copy and the process's block (what children get) both.
    _wputenv_s(windows::widen(name).c_str(), value != nullptr ? windows::widen(value).c_str() : L"");
}

}  // namespace pc

namespace pc::session {

const char* const terminalDeviceName = "the console";

namespace {

// A descriptor of a copy of `handle`, or -1.
int descriptorOf(HANDLE handle, int flags) {
    HANDLE copy = nullptr;
    if (handle == INVALID_HANDLE_VALUE || !DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(),
                                                           &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        errno = EBADF;
        return -1;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(copy), flags);
    if (fd < 0) CloseHandle(copy);
    return fd;
}

}  // namespace

int openChildDevice(ChildDevice device) {
    measure();
    State& s = state();
    switch (device) {
    case ChildDevice::emptyInput: return _wopen(L"NUL", _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    case ChildDevice::discardedOutput: return _wopen(L"NUL", _O_WRONLY | _O_BINARY | _O_NOINHERIT);
    // The user's console buffer, not ours (CONOUT$ would open the active
    // one): the child's screen is what the user sees while it runs.
    case ChildDevice::terminalInput: return descriptorOf(s.input, _O_RDONLY);
    case ChildDevice::terminalOutput: return descriptorOf(s.userOutput, _O_WRONLY);
    }
    return -1;
}

int duplicateForChild(int fd) { return _dup(fd); }

// The raw status is the exit code: Ctrl+C and crashes have codes of their own.
std::string endReason(int result, int waitStatus) {
    const DWORD code = static_cast<DWORD>(waitStatus);
    char reason[64];
    if (code == 0xC000013A)
        std::snprintf(reason, sizeof reason, "ended by Ctrl+C");
    else if (code >= 0xC0000000)
        std::snprintf(reason, sizeof reason, "ended by exception 0x%08lX", static_cast<unsigned long>(code));
    else
        std::snprintf(reason, sizeof reason, "exit status %d", result);
    return reason;
}

}  // namespace pc::session
