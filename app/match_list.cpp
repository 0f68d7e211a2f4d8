// The list of matching files and the editor macro.
#include "app/match_list.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "app/command_line.h"
#include "app/command_words.h"
#include "macro_source.h"
#include "pc/pc.h"

namespace app {

// Read only: the list is ours, and a folder or a umask that lets nobody
// write still lets us read what the search wrote.
void openGrepList() {
    const char* list = pc::tempFilePath(grepListName);
    state.grepListHandle = list ? pc::fileOpenRead(list) : -1;
    state.grepListOpen = 1;
    state.tempFilesMade = 1;
}

// A line longer than the buffer cannot hold a file name and is skipped
// whole: cutting it would hand a wrong name to the editor.
uint16_t readGrepLine(int handle, char* line) {
    uint16_t length = 0;
    bool tooLong = false;
    for (;;) {
        uint8_t byte;
        if (pc::fileReadByte(handle, &byte) != 1) return 0;
        if (byte == '\n') {
            if (tooLong) {
                length = 0;
                tooLong = false;
                continue;
            }
            line[length] = 0;
            return 1;
        }
        if (length == listLineSize - 1) {
            tooLong = true;
            continue;
        }
        if (!tooLong) line[length++] = static_cast<char>(byte);
    }
}

uint16_t takeFileName(const char* line, char* name) {
    if (!std::strstr(line, "File")) return 0;
    if (!std::strchr(line, ':')) return 0;
    size_t length = std::strlen(line);
    // The line's end: the search program's CR LF, or a bare LF.
    size_t end = length > 0 && line[length - 1] == '\r' ? length - 1 : length;
    // The search program's own lines, "File <name>:": the name is all
    // between, blanks included.
    if (end >= 6 && std::strncmp(line, "File ", 5) == 0 && line[end - 1] == ':') {
        size_t nameLength = end - 6;
        std::memcpy(name, line + 5, nameLength);
        name[nameLength] = 0;
        return 1;
    }
    const char* blank = std::strrchr(line, ' ');
    if (!blank || blank >= line + length - 3) {
        name[0] = 0;
        return 1;
    }
    size_t nameLength = static_cast<size_t>(line + length - 2 - (blank + 1));
    std::memcpy(name, blank + 1, nameLength);
    name[nameLength] = 0;
    return 1;
}

namespace {

// A path pattern that names this one file itself: no wildcard in it.
bool namedByAPattern(const char* name) {
    CommandWords patterns;
    patterns.split(state.pathSpec);
    for (uint16_t i = 0; i < patterns.count; ++i) {
        const char* pattern = patterns.words[i];
        if (std::strpbrk(pattern, "*?") == nullptr && std::strcmp(pattern, name) == 0) return true;
    }
    return false;
}

}  // namespace

// Checked at the moment it is offered: between the search and this answer
// the name may have gone, become a FIFO (an editor would hang on it) or a
// link to some file the search never looked at.
bool stillOffered(const char* name) {
    switch (pc::fileKind(name)) {
    case pc::FileKind::regular: return true;
    case pc::FileKind::linkToRegular: return namedByAPattern(name);
    default: return false;
    }
}

void formMacroLine(char* line, uint16_t size) {
    // The macro compiler's own writer, so both ends hold one format.
    tvmacro::Macro macro;
    macro.command = program->hasReplacement ? tvmacro::Command::FindReplace : tvmacro::Command::Find;
    macro.search = state.searchText;
    if (program->hasReplacement) macro.replace = state.replaceText;
    macro.options = state.optionText;
    std::snprintf(line, size, "%s", tvmacro::formMacroSource(macro).c_str());
}

uint16_t writeMacroByte(int handle, uint8_t byte) { return pc::fileWriteByte(handle, byte) == 1; }

void writeMacroFile() {
    // Room for three whole text buffers: nothing is ever cut.
    char line[4 * textBufferSize];
    formMacroLine(line, sizeof line);
    const char* text = pc::tempFilePath(macroTextName);
    state.macroTextHandle = text ? pc::fileCreateNew(text) : -1;
    if (text && state.macroTextHandle < 0) {
        char reason[4096 + textBufferSize];
        std::snprintf(reason, sizeof reason, "%s: %s: %s", program->name, text, std::strerror(errno));
        pc::reportLater(reason);
    }
    state.tempFilesMade = 1;
    state.macroTextMade = 1;
    size_t length = std::strlen(line);
    for (size_t i = 0; i < length; ++i) writeMacroByte(state.macroTextHandle, static_cast<uint8_t>(line[i]));
    pc::fileClose(state.macroTextHandle);
}

int compileMacro() {
    const char* macro = pc::tempFilePath(macroName);
    const char* text = pc::tempFilePath(macroTextName);
    if (!macro || !text) return 1;
    CommandWords words;
    words.add(macro);
    words.add(text);
    words.add("/b");
    words.add("/a-");
    // It never uses the terminal: the screen stays, and keys typed ahead
    // for the review are kept.
    const char* errors = pc::tempFilePath(compilerErrorName);
    int result = words.runBesideScreen("qmac", nullptr, errors);
    if (errors) reportLines(errors);
    return result;
}

// Names are shown from a directory separator on, so the tail still says
// where the file is; both separators count here.
void shortenForDisplay(const char* name, char* shown) {
    size_t length = std::strlen(name);
    if (length <= shownNameLimit) {
        std::memcpy(shown, name, length + 1);
        return;
    }
    const char* start = name + length - shownNameLimit;
    for (const char* p = start; *p; ++p) {
        if (*p == '\\' || *p == '/') {
            start = p;
            break;
        }
    }
    std::memcpy(shown, start, std::strlen(start) + 1);
}

namespace {

// q <name> -e<macro>; false without a private folder.
bool editorWords(CommandWords& words, const char* name, char* macroWord, size_t size) {
    const char* macro = pc::tempFilePath(macroName);
    if (!macro) return false;
    std::snprintf(macroWord, size, "-e%s", macro);
    words.add(name);
    words.add(macroWord);
    return true;
}

}  // namespace

// The editor works on the terminal itself, even when our output goes to
// a file.
int runEditorOnTerminal(const char* name) {
    char macroWord[4096 + 3];
    CommandWords words;
    if (!editorWords(words, name, macroWord, sizeof macroWord)) return 1;
    return words.runOnTerminal("q");
}

// Nothing of q.exe's may land on our screen: its output goes to a file, its
// errors to standard error at the end.
int runEditorWithoutAsking(const char* name) {
    char macroWord[4096 + 3];
    CommandWords words;
    const char* output = pc::tempFilePath(editorOutputName);
    const char* errors = pc::tempFilePath(editorErrorName);
    if (!output || !errors || !editorWords(words, name, macroWord, sizeof macroWord)) return 1;
    pc::fileDelete(output);
    pc::fileDelete(errors);
    int result = words.runBesideScreen("q", output, errors);
    reportLines(errors);
    pc::fileDelete(output);
    pc::fileDelete(errors);
    return result;
}

}  // namespace app
