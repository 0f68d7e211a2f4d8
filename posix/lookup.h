// Finding outside programs: each PATH directory in order, then the
// companion directory of the install. The current directory only when PATH
// names it, so a program planted in a searched folder is never run.
#pragma once

#include <string>
#include <vector>

namespace posix {

// ../libexec/tvrepl beside the running executable; empty when the
// executable cannot be found.
std::string companionDirectory();

// The directories searched, in order: the PATH entries (":"-separated; an
// empty entry is skipped, not taken as the current directory), then
// `companion` when it is not empty. No PATH (null): none at all.
std::vector<std::string> searchDirectories(const char* pathValue, const std::string& companion);

// A regular file we may execute.
bool isExecutableFile(const std::string& path);

// The first executable file of exactly this name in `directories`, or
// empty. A name with a slash, or an empty name, is never found.
std::string findInDirectories(const std::string& fileName, const std::vector<std::string>& directories);

// What a command's program name runs, resolved the way a DOS command
// interpreter resolves it: a name with a dot as given; a name without one
// as name.com or name.exe, directory by directory, .com first (never the
// bare name). Empty when nothing is found.
std::string resolveProgram(const std::string& program, const std::vector<std::string>& directories);

// The directories for the current environment (PATH and the companion
// directory of this executable).
std::vector<std::string> currentSearchDirectories();

}  // namespace posix
