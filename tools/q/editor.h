// Which editor q.exe starts, and what kind of editor it is.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace q {

// Editors whose command line we know how to point at a match.
enum class Family { Vim, BusyboxVi, Nano, Emacs, EmacsClient, Micro, Helix, Kakoune, Code, Other };

// What differs by system is in editor_posix.cpp and editor_windows.cpp.

// Splits an editor setting into words with no expansion at all. POSIX: the
// way a POSIX shell would: blanks separate words, single quotes keep
// everything, double quotes keep everything but \" \\ \$ \` and
// backslash-newline, a backslash outside quotes keeps the next character.
// Windows: the way CommandLineToArgvW reads a command line, so that
// C:\Tools\vim.exe keeps its backslashes. False (with a reason) for an
// unterminated quote.
bool splitWords(std::string_view text, std::vector<std::string>& words, std::string& error);

// The executable a command word names: itself when it holds a '/' (on
// Windows also '\\' or ':'), else the first match in the non-empty entries
// of PATH (never the current directory unless PATH names it; on Windows
// with PATHEXT's extensions tried). Empty when there is none.
std::string findProgram(const std::string& word);

// The name a program's family goes by: its base name (on Windows in lower
// case, without its extension).
std::string programName(const std::string& path);

// vim's and emacs's own names and the others we know (on Windows without
// the .exe, in any case).
Family familyOfName(std::string_view name);

// The family of the program at `path`. A generic name (`editor`, `vi`, or one
// we do not know) is followed through its symlinks, so `editor` pointing at
// vim gets the vim treatment and `vi` pointing at busybox gets busybox's.
Family familyOfProgram(const std::string& path);

struct Editor {
    std::string path;               // what is executed
    std::vector<std::string> argv;  // argv[0] as the user wrote it, then their own arguments
    Family family = Family::Other;
    std::vector<std::string> environment;  // "NAME=value" the editor gets in place of ours
};

// The program found for an editor made ready to run without a command
// interpreter. Windows: VS Code's code.cmd becomes the Code.exe beside it
// running its command-line entry; any other batch file is refused, as
// only cmd.exe runs one. False with a reason.
bool finishEditor(Editor& editor, std::string& error);

// The editors tried, in order, when neither VISUAL nor EDITOR names one.
const std::vector<const char*>& fallbackEditors();

enum class ChoiceResult { Found, NotFound, BadSetting };

// VISUAL, then EDITOR (an empty or blank setting counts as unset), then
// editor, vim, vi, nano on PATH. A setting that names no program is an error:
// the user asked for that editor.
ChoiceResult chooseEditor(Editor& editor, std::string& error);

}  // namespace q
