// What q.exe does differently on each system, behind one interface:
// system_posix.cpp (signals, /tmp) and system_windows.cpp (console control
// events, %TEMP%, UTF-16 names and settings).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace q {

// q.exe's own run, given its arguments as bytes; main calls it once the
// ending handlers are in place.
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

// After a child (the editor) ended: an ending request that came meanwhile
// ends q.exe now.
void endIfAsked();

// The signal that killed a child, from its wait status; 0 when it ended by
// itself (always on Windows, where the status is the exit code).
int killingSignal(int waitStatus);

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
