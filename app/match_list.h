// The list of matching files, the editor macro and the editor's runs.
#pragma once

#include <cstdint>

namespace app {

void openGrepList();
// Into a buffer of listLineSize bytes.
uint16_t readGrepLine(int handle, char* line);
uint16_t takeFileName(const char* line, char* name);
// The file is still what the search found: a regular file, or a symbolic
// link to one that a path pattern names itself (the only links the search
// follows).
bool stillOffered(const char* name);
void formMacroLine(char* line, uint16_t size);
void writeMacroFile();
uint16_t writeMacroByte(int handle, uint8_t byte);
int compileMacro();
void shortenForDisplay(const char* name, char* shown);
// q.exe on the file, on the terminal itself: the user works in it.
int runEditorOnTerminal(const char* name);
// q.exe on the file without the terminal and without asking (the flow has
// set TVREPL_CONFIRM=all): every occurrence replaced; its errors are kept
// for standard error. The keyboard stays ours and keeps what is typed.
int runEditorWithoutAsking(const char* name);

}  // namespace app
