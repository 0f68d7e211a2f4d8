// q.exe on Windows: console control events in place of signals, the
// arguments and settings in UTF-16, %TEMP% for the editor scripts.
#include <windows.h>

#include <csignal>
#include <cstring>
#include <mutex>

#include "confirm.h"
#include "posix/process.h"
#include "system.h"
#include "temp_files.h"
#include "windows/system.h"
#include "windows/wide.h"

namespace q {

namespace {

// How long an editor gets to go with a closing console before q.exe goes
// without it (Windows ends a process about 5 s after the close).
constexpr int editorGraceMs = 3000;

// Held while a file is rewritten; the control handler waits for it.
std::mutex holding;

[[noreturn]] void die(int signal) {
    holding.lock();  // a write under way finishes first
    restoreTerminalNow();
    removeAllTempFiles();
    posix::reraiseDefault(signal);
    ExitProcess(128 + signal);
}

// On the handler's own thread. While an editor runs, Ctrl+C is ignored
// here (runAndWait) and Ctrl+Break left to it, as it shares the console.
BOOL WINAPI onConsoleEvent(DWORD event) {
    pid_t editor = posix::runningChild();
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        if (interruptTerminal() || editor > 0) return TRUE;
        die(SIGINT);
    }
    if (editor > 0) posix::childEndsWithin(editor, editorGraceMs);
    die(SIGTERM);
}

bool plainName(const std::string& s) {
    return !s.empty() && s.find_first_not_of(
                             "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                             "\\/:._-+~") == std::string::npos;
}

}  // namespace

void installEndingHandlers() {
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

EndingHeld::EndingHeld() { holding.lock(); }
EndingHeld::~EndingHeld() { holding.unlock(); }

// A closing console ends q.exe from its handler, once the editor is gone.
void endIfAsked() {}

int killingSignal(int) { return 0; }

std::optional<std::string> setting(const char* name) { return windows::environmentVariable(name); }

// %TEMP%, or its short (8.3) name where the long one has a blank or the
// like; with forward slashes, which vim and emacs read on Windows as they
// are (a backslash is an escape to both in places).
std::vector<std::string> scriptFolders() {
    std::vector<std::string> folders;
    wchar_t buffer[MAX_PATH + 2];
    DWORD n = GetTempPathW(MAX_PATH + 2, buffer);
    if (n == 0 || n > MAX_PATH + 1) return folders;
    std::wstring temp(buffer, n);
    std::string name = windows::narrow(temp);
    if (!plainName(name)) {
        std::wstring shortName(MAX_PATH + 2, L'\0');
        DWORD m = GetShortPathNameW(temp.c_str(), shortName.data(), static_cast<DWORD>(shortName.size()));
        name = m > 0 && m < shortName.size() ? windows::narrow(std::wstring_view(shortName.data(), m)) : "";
    }
    if (!plainName(name) || !windows::isAbsolutePath(name)) return folders;
    for (char& c : name)
        if (c == '\\') c = '/';
    if (name.back() != '/') name += '/';
    folders.push_back(name);
    return folders;
}

std::string absoluteName(const std::string& path) {
    std::wstring wide = windows::widen(path);
    DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (n == 0) return path;
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
    if (n == 0 || n >= full.size()) return path;
    full.resize(n);
    return windows::narrow(full);
}

std::string runTag() {
    DWORD pid = GetCurrentProcessId();
    return std::to_string(pid) + "-" + std::to_string(posix::processStartTime(static_cast<pid_t>(pid)));
}

}  // namespace q
