// Command line, tool lookup and the search command.
#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "app/command_words.h"
#include "pc/pc.h"

AppState app;
const Program* program;

void clearText(char* buffer) { std::memset(buffer, 0, textBufferSize); }

namespace {

void lowerCase(char* text) {
    for (; *text; ++text)
        if (*text >= 'A' && *text <= 'Z') *text = static_cast<char>(*text - 'A' + 'a');
}

void copyText(char* buffer, const char* text) {
    std::strncpy(buffer, text, textBufferSize - 1);
    buffer[textBufferSize - 1] = 0;
}

void printUsage() {
    pc::consoleLine("");
    pc::consoleLine("Usage: ");
    pc::consoleLine(program->usageLine);
    pc::consoleLine("   searchOptions -> -wid   Word, Ignore Case, subDirectory search ");
    pc::consoleLine("");
}

// A shell expands *.c before we see it; hundreds of names cannot fit in the
// path buffer, and cutting them would search the wrong files.
[[noreturn]] void pathTooLong() {
    char message[200];
    std::snprintf(message, sizeof message,
                  "%s: path longer than 255 characters; quote wildcards, e.g. '*.c'",
                  program->name);
    pc::errorLine(message);
    pc::exitProgram(2);
}

}  // namespace

// Option letters are taken in lower case. Path words keep their case: on a
// file system that tells cases apart, changing it would name other files.
void readCommandLine(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i];
        if (std::strcmp(word, "--help") == 0 || std::strcmp(word, "?") == 0) {
            printUsage();
            pc::exitProgram(0);
        }
        if (std::strcmp(word, "--version") == 0) {
            pc::consoleLine(program->banner);
            pc::exitProgram(0);
        }
        if (std::strchr(word, '-')) {
            copyText(app.optionText, word + 1);
            lowerCase(app.optionText);
            continue;
        }
        size_t have = std::strlen(app.pathSpec);
        size_t add = std::strlen(word);
        if (have + 1 + add > textBufferSize - 1) pathTooLong();
        app.pathSpec[have] = ' ';
        std::memcpy(app.pathSpec + have + 1, word, add + 1);
    }
}

const char* findMissingTool() {
    static const char* const tools[] = {"grep.com", "qmac.exe", "q.exe"};
    for (const char* tool : tools)
        if (!pc::findProgram(tool)) return tool;
    return nullptr;
}

const char* missingToolMessage(const char* tool) {
    if (std::strcmp(tool, "grep.com") == 0)
        return "Couldn't find Borland's Grep.com, Please put it in the computer's path.";
    if (std::strcmp(tool, "qmac.exe") == 0)
        return "Couldn't find Qmac.exe, Please put it in the computer's path.";
    return "Couldn't find Q.exe, Please put it in the computer's path.";
}

bool fitSearchText(char* out, bool& shortened) {
    int options = static_cast<int>(std::strlen(app.optionText));
    int search = static_cast<int>(std::strlen(app.searchText));
    int path = static_cast<int>(std::strlen(app.pathSpec));
    shortened = false;
    if (options + search + path <= commandTextLimit) {
        copyText(out, app.searchText);
        return true;
    }
    int room = commandTextLimit - options - path;
    if (room <= 0) return false;
    std::memcpy(out, app.searchText, static_cast<size_t>(room));
    out[room] = 0;
    shortened = true;
    return true;
}

// grep -<options>l "<text>" <path> > $grep.lst, as argument words: the text
// is always one word whatever it holds; the option and path parts split at
// blanks as a command interpreter would split them.
int runSearch(const char* text) {
    char optionWord[textBufferSize + 3];
    std::snprintf(optionWord, sizeof optionWord, "-%sl", app.optionText);
    CommandWords words;
    words.split(optionWord);
    words.add(text);
    words.split(app.pathSpec);
    return words.run("grep", "$grep.lst");
}

void erase(const char* name) {
    CommandWords words;
    words.add(name);
    words.run("erase");
}

void removeTempFiles() {
    if (!app.tempFilesMade) return;
    if (app.grepListOpen) {
        pc::fileClose(app.grepListHandle);
        erase("$grep.lst");
    }
    if (app.macroTextMade) {
        erase("$q.mac");
        erase("$q.txt");
    }
}
