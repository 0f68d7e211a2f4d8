// Which editor q.exe starts, and what kind of editor it is.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace q {

// Editors whose command line we know how to point at a match.
enum class Family { Vim, BusyboxVi, Nano, Emacs, EmacsClient, Micro, Helix, Kakoune, Code, Other };

// Splits an editor setting into words the way a POSIX shell would, but with
// no expansion at all: blanks separate words, single quotes keep everything,
// double quotes keep everything but \" \\ \$ \` and backslash-newline, a
// backslash outside quotes keeps the next character. False (with a reason)
// for an unterminated quote.
bool splitWords(std::string_view text, std::vector<std::string>& words, std::string& error);

// The executable a command word names: itself when it holds a '/', else the
// first match in the non-empty entries of PATH (never the current directory
// unless PATH names it). Empty when there is none.
std::string findProgram(const std::string& word);

Family familyOfName(std::string_view name);

// The family of the program at `path`. A generic name (`editor`, `vi`, or one
// we do not know) is followed through its symlinks, so `editor` pointing at
// vim gets the vim treatment and `vi` pointing at busybox gets busybox's.
Family familyOfProgram(const std::string& path);

struct Editor {
    std::string path;               // what is executed
    std::vector<std::string> argv;  // argv[0] as the user wrote it, then their own arguments
    Family family = Family::Other;
};

enum class ChoiceResult { Found, NotFound, BadSetting };

// VISUAL, then EDITOR (an empty or blank setting counts as unset), then
// editor, vim, vi, nano on PATH. A setting that names no program is an error:
// the user asked for that editor.
ChoiceResult chooseEditor(Editor& editor, std::string& error);

}  // namespace q
