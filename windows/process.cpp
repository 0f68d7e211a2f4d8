// posix/process.h on Windows. A child is started with CreateProcessW, with
// lpApplicationName the resolved path and a command line quoted for
// CommandLineToArgvW (windows/command_line.h); never through cmd.exe, and
// never a .bat or .cmd (which CreateProcessW would hand to cmd.exe): only a
// Windows executable starts. Each child goes into a job object of its own
// before it runs, so stopping it stops every process it started too.
//
// What the POSIX terms mean here:
// - A "signal" sent to the running child ends its whole job with exit code
//   128 + the signal, so the result reads as a POSIX death by that signal.
// - The own "process group" of startInOwnGroup is a new console process
//   group (Ctrl+C reaches us, not the child) and a job that ends with its
//   last handle, so the search never outlives the run. runAndWait's child
//   (the editor) shares our Ctrl+C while we ignore it, and whatever it
//   leaves running when it ends (an editor's own server) goes on.
// - The wait status is the exit code itself; STATUS_CONTROL_C_EXIT (the
//   exit of a Ctrl+C or Ctrl+Break) gives 130 as SIGINT does.
// - Process start times are creation times (100 ns ticks since 1601).
#include "posix/process.h"

#include <io.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cwchar>
#include <map>
#include <mutex>
#include <vector>

#include "posix/lookup.h"
#include "windows/command_line.h"
#include "windows/system.h"
#include "windows/wide.h"

namespace posix {

namespace {

#ifndef STATUS_CONTROL_C_EXIT
constexpr DWORD STATUS_CONTROL_C_EXIT = 0xC000013AUL;
#endif

struct Child {
    HANDLE process = nullptr;
    HANDLE job = nullptr;  // null where the job could not be made (a job of ours that forbids nesting)
};

// Children started and not yet finished, by pid. Reached from the console
// control handler's thread too, hence the lock.
std::mutex childrenLock;
std::map<pid_t, Child> children;

std::atomic<pid_t> child{0};
std::atomic<bool> childGroup{false};

bool findChild(pid_t pid, Child& found) {
    std::lock_guard<std::mutex> lock(childrenLock);
    auto it = children.find(pid);
    if (it == children.end()) return false;
    found = it->second;
    return true;
}

// An inheritable copy of `h`, or null.
HANDLE inheritable(HANDLE h) {
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return nullptr;
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
        return nullptr;
    return copy;
}

// The handle under a C runtime descriptor, or ours of that kind when the
// descriptor is -1.
HANDLE handleFor(int fd, DWORD standard) {
    if (fd >= 0) return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    return GetStdHandle(standard);
}

// Ours, with each of `extra` ("NAME=value") in place of ours of that name
// (names compared without case, as Windows does), as an environment block.
std::wstring childEnvironment(const char* const* extra) {
    std::vector<std::wstring> added;
    for (const char* const* x = extra; *x; ++x) added.push_back(windows::widen(*x));
    auto nameOf = [](const wchar_t* entry) {
        // "=C:=C:\..." entries: the name runs to the second '='.
        const wchar_t* equals = std::wcschr(entry + 1, L'=');
        return std::wstring(entry, equals ? static_cast<size_t>(equals - entry) : std::wcslen(entry));
    };
    std::wstring block;
    if (wchar_t* ours = GetEnvironmentStringsW()) {
        for (const wchar_t* e = ours; *e; e += std::wcslen(e) + 1) {
            std::wstring name = nameOf(e);
            bool replaced = false;
            for (const std::wstring& a : added)
                replaced = replaced || _wcsicmp(nameOf(a.c_str()).c_str(), name.c_str()) == 0;
            if (!replaced) {
                block += e;
                block += L'\0';
            }
        }
        FreeEnvironmentStringsW(ours);
    }
    for (const std::wstring& a : added) {
        block += a;
        block += L'\0';
    }
    block += L'\0';
    return block;
}

// Starts the program; the pid or -1 with errno set.
pid_t spawn(const std::string& path, const char* const* words, uint16_t wordCount, const ChildStdio& stdio,
            bool ownGroup, const char* const* environment, bool ignoreInterrupts, Child& started) {
    std::vector<HANDLE> inherited;
    bool redirected = stdio.input >= 0 || stdio.output >= 0 || stdio.error >= 0;
    STARTUPINFOEXW info{};
    info.StartupInfo.cb = sizeof info;
    if (redirected) {
        info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        info.StartupInfo.hStdInput = inheritable(handleFor(stdio.input, STD_INPUT_HANDLE));
        info.StartupInfo.hStdOutput = inheritable(handleFor(stdio.output, STD_OUTPUT_HANDLE));
        info.StartupInfo.hStdError = inheritable(handleFor(stdio.error, STD_ERROR_HANDLE));
        for (HANDLE h : {info.StartupInfo.hStdInput, info.StartupInfo.hStdOutput, info.StartupInfo.hStdError})
            if (h) inherited.push_back(h);
    }
    for (int fd : {stdio.input, stdio.output, stdio.error})
        if (fd >= 0) _close(fd);
    struct Closer {
        std::vector<HANDLE>& handles;
        ~Closer() {
            for (HANDLE h : handles) CloseHandle(h);
        }
    } closer{inherited};

    if (!isExecutableFile(path)) {
        errno = ENOEXEC;
        return -1;
    }
    std::vector<std::string> argv;
    for (uint16_t i = 0; i < wordCount; ++i) argv.emplace_back(words[i]);
    std::wstring commandLine = windows::quoteCommandLine(path, argv);
    if (commandLine.empty()) {
        errno = EINVAL;
        return -1;
    }
    std::wstring application = windows::widen(path);
    std::wstring envBlock;
    if (environment) envBlock = childEnvironment(environment);

    // Only the three standard handles are inherited, not every inheritable
    // handle this process happens to hold.
    std::vector<unsigned char> attributeList;
    SIZE_T listSize = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
    attributeList.resize(listSize);
    auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributeList.data());
    bool listed =
        !inherited.empty() && listSize > 0 && InitializeProcThreadAttributeList(list, 1, 0, &listSize);
    if (listed && !UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                             inherited.size() * sizeof(HANDLE), nullptr, nullptr)) {
        DeleteProcThreadAttributeList(list);
        listed = false;
    }
    if (listed) info.lpAttributeList = list;

    DWORD flags = CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT |
                  (listed ? EXTENDED_STARTUPINFO_PRESENT : 0) | (ownGroup ? CREATE_NEW_PROCESS_GROUP : 0);
    PROCESS_INFORMATION process{};
    BOOL made =
        CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, redirected ? TRUE : FALSE,
                       flags, environment ? envBlock.data() : nullptr, nullptr, &info.StartupInfo, &process);
    if (!made && listed && GetLastError() == ERROR_INVALID_PARAMETER) {
        // A system without the handle list: the handles given are still
        // the only ones made inheritable here.
        info.StartupInfo.cb = sizeof info.StartupInfo;
        flags &= ~static_cast<DWORD>(EXTENDED_STARTUPINFO_PRESENT);
        made = CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags,
                              environment ? envBlock.data() : nullptr, nullptr, &info.StartupInfo, &process);
    }
    DWORD error = GetLastError();
    if (listed) DeleteProcThreadAttributeList(list);
    if (!made) {
        errno = windows::errnoFor(error);
        return -1;
    }

    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job && ownGroup) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    if (job && !AssignProcessToJobObject(job, process.hProcess)) {
        CloseHandle(job);
        job = nullptr;
    }
    // The child took its own copy of the Ctrl+C setting when it was made:
    // ignoring it now leaves the child's as it was.
    if (ignoreInterrupts) SetConsoleCtrlHandler(nullptr, TRUE);
    started = {process.hProcess, job};
    pid_t pid = static_cast<pid_t>(process.dwProcessId);
    {
        std::lock_guard<std::mutex> lock(childrenLock);
        children[pid] = started;
    }
    childGroup.store(ownGroup);
    child.store(pid);
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    return pid;
}

int codeResult(DWORD code) {
    if (code == STATUS_CONTROL_C_EXIT) return 128 + SIGINT;
    if (code > static_cast<DWORD>(INT_MAX)) return 255;  // a crash's status code
    return static_cast<int>(code);
}

int waitFor(pid_t pid, int* waitStatus) {
    Child found;
    if (!findChild(pid, found)) return notStarted;
    DWORD code = 0;
    bool waited = WaitForSingleObject(found.process, INFINITE) == WAIT_OBJECT_0 &&
                  GetExitCodeProcess(found.process, &code);
    child.store(0);
    childGroup.store(false);
    {
        std::lock_guard<std::mutex> lock(childrenLock);
        children.erase(pid);
    }
    CloseHandle(found.process);
    if (found.job) CloseHandle(found.job);
    if (!waited) return notStarted;
    if (waitStatus) *waitStatus = static_cast<int>(code);
    return codeResult(code);
}

}  // namespace

int runAndWait(const std::string& path, const char* const* words, uint16_t wordCount, const ChildStdio& stdio,
               int* waitStatus, const char* const* environment) {
    Child started;
    pid_t pid = spawn(path, words, wordCount, stdio, false, environment, true, started);
    if (pid < 0) return notStarted;
    int result = waitFor(pid, waitStatus);
    SetConsoleCtrlHandler(nullptr, FALSE);
    return result;
}

pid_t startInOwnGroup(const std::string& path, const char* const* words, uint16_t wordCount,
                      const ChildStdio& stdio, const char* const* environment) {
    Child started;
    return spawn(path, words, wordCount, stdio, true, environment, false, started);
}

bool runningChildHasOwnGroup() { return child.load() > 0 && childGroup.load(); }

int finishChild(pid_t pid, int* waitStatus) { return waitFor(pid, waitStatus); }

bool signalRunningChild(int signal) {
    pid_t pid = child.load();
    Child found;
    if (pid <= 0 || !findChild(pid, found)) return false;
    UINT code = static_cast<UINT>(128 + signal);
    if (!found.job || !TerminateJobObject(found.job, code)) TerminateProcess(found.process, code);
    return true;
}

pid_t runningChild() { return child.load(); }

bool childEnded(pid_t pid) {
    Child found;
    return !findChild(pid, found) || WaitForSingleObject(found.process, 0) == WAIT_OBJECT_0;
}

bool childEndsWithin(pid_t pid, int graceMs) {
    Child found;
    if (!findChild(pid, found)) return true;
    return WaitForSingleObject(found.process, graceMs < 0 ? 0 : static_cast<DWORD>(graceMs)) == WAIT_OBJECT_0;
}

void reraiseDefault(int signal) {
    // No default action to fall back on: the exit code says how it ended,
    // Ctrl+C and Ctrl+Break as Windows itself reports them.
    UINT code =
        signal == SIGINT || signal == SIGBREAK ? STATUS_CONTROL_C_EXIT : static_cast<UINT>(128 + signal);
    ExitProcess(code);
}

bool eraseFile(const char* name) {
    std::wstring wide = windows::widen(name);
    if (DeleteFileW(wide.c_str())) return true;
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return true;
    // unlink removes a read-only file too.
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_READONLY) && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
        SetFileAttributesW(wide.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY))) {
        if (DeleteFileW(wide.c_str())) return true;
        error = GetLastError();
        SetFileAttributesW(wide.c_str(), attributes);
    }
    errno = windows::errnoFor(error);
    return false;
}

namespace {

// The creation time of a process that still runs, or 0.
unsigned long long startOfLive(HANDLE process) {
    DWORD code = 0;
    if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0) return 0;
    if (!GetExitCodeProcess(process, &code) || code != STILL_ACTIVE) return 0;
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
    return (static_cast<unsigned long long>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

}  // namespace

unsigned long long processStartTime(pid_t pid) {
    windows::Handle process(
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, static_cast<DWORD>(pid)));
    return process ? startOfLive(process.get()) : 0;
}

bool processGone(pid_t pid, unsigned long long start) {
    if (pid <= 0) return false;
    windows::Handle process(
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, static_cast<DWORD>(pid)));
    // No such process: gone. Denied: some process has the pid, perhaps the
    // run itself under another logon; not taken as gone.
    if (!process) return GetLastError() == ERROR_INVALID_PARAMETER;
    unsigned long long now = startOfLive(process.get());
    return now == 0 || now != start;
}

}  // namespace posix
