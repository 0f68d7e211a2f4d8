// grep.com's command line and what it prints, alike on every system. Each
// system's main (main.cpp, main_windows.cpp) gives it the arguments as bytes
// and provides the calls below.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "tools/grep/listing.h"

namespace grep {

// The whole run: the exit status.
int runProgram(int argc, const char* const* argv);

// The system's side.
void say(std::string_view text);  // to standard error
std::optional<std::string> environment(const char* name);
// Once the command line is good, before the search starts.
void prepareToSearch();
// The list to standard output; false with the reason when it did not arrive.
bool writeList(const NameList& matches, std::string& why);

}  // namespace grep
