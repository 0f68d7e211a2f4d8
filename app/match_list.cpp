// The list of matching files and the editor macro.
#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "app/command_words.h"
#include "pc/pc.h"

void openGrepList() {
    app.grepListHandle = pc::fileOpen("$grep.lst");
    app.grepListOpen = 1;
    app.tempFilesMade = 1;
}

// A line longer than the buffer is skipped whole: cutting it would hand a
// wrong name to the editor.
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
        if (length == textBufferSize - 1) {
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
    // The search program's own lines, "File <name>:" CR: the name is all
    // between, blanks included.
    if (length >= 7 && std::strncmp(line, "File ", 5) == 0 && line[length - 2] == ':' &&
        line[length - 1] == '\r') {
        size_t nameLength = length - 7;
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

void formMacroLine(char* line, uint16_t size) {
    if (program->hasReplacement)
        std::snprintf(line, size, "@0  MacroBegin FindReplace \"%s\" Return \"%s\" Return \"%s\" Return",
                      app.searchText, app.replaceText, app.optionText);
    else
        std::snprintf(line, size, "@0  MacroBegin Find \"%s\" Return \"%s\" Return", app.searchText,
                      app.optionText);
}

uint16_t writeMacroByte(int handle, uint8_t byte) { return pc::fileWriteByte(handle, byte) == 1; }

void writeMacroFile() {
    // Room for three whole text buffers: nothing is ever cut.
    char line[4 * textBufferSize];
    formMacroLine(line, sizeof line);
    app.macroTextHandle = pc::fileCreate("$q.txt");
    app.tempFilesMade = 1;
    app.macroTextMade = 1;
    size_t length = std::strlen(line);
    for (size_t i = 0; i < length; ++i)
        writeMacroByte(app.macroTextHandle, static_cast<uint8_t>(line[i]));
    pc::fileClose(app.macroTextHandle);
}

int compileMacro() {
    CommandWords words;
    words.split("$q.mac $q.txt /b /a-");
    return words.run("qmac");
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

int runEditor(const char* name) {
    CommandWords words;
    words.add(name);
    words.add("-e$q.mac");
    return words.run("q");
}
