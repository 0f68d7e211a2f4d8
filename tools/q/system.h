// What q.exe does differently on each system, behind one interface:
// system_posix.cpp (signals, /tmp) and system_windows.cpp (console control
// events, %TEMP%, UTF-16 names and settings).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace q {

// q.exe's own run, given its arguments as bytes; the entry point of each
// system (main, wmain) calls it once its ending handlers are in place.
int runQ(int argc, char** argv);

// Ending requests from outside: SIGTERM, SIGHUP, SIGINT and SIGQUIT on
// POSIX; Ctrl+C, Ctrl+Break and the console window closing on Windows.
// While no editor runs q.exe gives the terminal back, removes its files and
// ends (Ctrl+C on q.exe's own screen is its answer instead: abandon the
// file); an editor running is left to take the request itself.
void installEndingHandlers();

// While one lives an ending request waits, so that a file being rewritten
// is never left half written. Not nested.
class EndingHeld {
public:
    EndingHeld();
    ~EndingHeld();
    EndingHeld(const EndingHeld&) = delete;
    EndingHeld& operator=(const EndingHeld&) = delete;
};

struct EditorEnd {
    bool started = false;
    int signal = 0;  // the signal that killed it (POSIX), else 0
};

// Runs the editor `path` with `words` after its argv[0] (and `environment`,
// "NAME=value" each, in place of ours of those names) and waits for it. An
// ending request that came meanwhile ends q.exe once the editor is gone.
EditorEnd runEditorAndWait(const std::string& path, const std::vector<std::string>& words,
                           const std::vector<std::string>& environment);

// An environment variable's value as bytes; nothing when it is unset.
std::optional<std::string> setting(const char* name);

// The folders, in order, where an editor script may go, each ending in its
// separator: absolute names that a vim :source command reads as they are
// (no blank, '%' or '#') and that cannot read as an option.
std::vector<std::string> scriptFolders();

// `path` made absolute against the current folder (unchanged when it cannot be).
std::string absoluteName(const std::string& path);

// This run's process id and start time, for names that tell whose run left a file.
std::string runTag();

}  // namespace q
