// Command line, tool lookup, the search command and the temporary files.
#pragma once

#include <cstdint>

namespace app {

void clearText(char* buffer);
void readCommandLine(int argc, char** argv);
// The first of grep.com, qmac.exe, q.exe that cannot be found, or null.
const char* findMissingTool();
const char* missingToolMessage(const char* tool);
// Starts grep.com on the text and waits for it: the search command's
// result; pc::commandCancelled when the user stopped it.
int runSearchProgram(const char* text);
// After a search: its warnings to standard error (once the terminal is
// given back), then its list and error file erased when `eraseList`.
void endSearch(bool eraseList);
void removeTempFiles();
// A companion's messages in the file `path` go to standard error once the
// terminal is given back, a line each.
void reportLines(const char* path);
// The Searching line with the count of files searched so far, once the
// search has run for more than a second: "Searching...... 12,345 files".
void showSearchProgress(uint32_t elapsed);

}  // namespace app
