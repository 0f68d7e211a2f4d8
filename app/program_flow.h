// A run from start to finish, and the walk's reading of the list.
#pragma once

#include <cstdint>

#include "app/app.h"

namespace app {

// The names the list offers, counted before the first offer.
uint32_t countListedFiles();
// The walk's rule for a list line: it names a file to offer (unless the
// file is no longer there as the search saw it).
bool takeListedName(const char* line, char* name);
int programEntry(int argc, char** argv);
[[noreturn]] void finishAndExit();

// Runs `entry` of the program described by `description`.
[[noreturn]] void runApplication(int argc, char** argv, const Program& description);

}  // namespace app
