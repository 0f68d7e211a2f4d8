// Command line, tool lookup and the search command.
#include "app/command_line.h"

#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "app/command_words.h"
#include "app/job.h"
#include "base/screen.h"
#include "input/keyboard.h"
#include "pc/pc.h"
#include "tools/option_letters.h"

using input::lowerAscii;

namespace app {

AppState state;
const Program* program;

void clearText(char* buffer) { std::memset(buffer, 0, textBufferSize); }

namespace {

void copyText(char* buffer, const char* text) {
    std::strncpy(buffer, text, textBufferSize - 1);
    buffer[textBufferSize - 1] = 0;
}

void printUsage() {
    pc::consoleLine("");
    pc::consoleLine("Usage: ");
    pc::consoleLine(program->usageLine);
    char options[80];
    std::snprintf(options, sizeof options, "   searchOptions -> -%c%c%c   Word, Ignore Case, subDirectory search ",
                  option::wholeWord, option::ignoreCase, option::subdirectories);
    pc::consoleLine(options);
    pc::consoleLine("");
}

// A shell expands *.c before we see it; hundreds of names cannot fit in the
// path buffer, and cutting them would search the wrong files.
[[noreturn]] void pathTooLong() {
    char message[200];
    std::snprintf(message, sizeof message, "%s: path longer than %u characters; quote wildcards, e.g. '*.c'",
                  program->name, static_cast<unsigned>(input::textLimit));
    pc::errorLine(message);
    pc::exitProgram(2);
}

// A path word as the Path field holds it: in the screen's character set
// (a character it lacks becomes ?, which the search reads as any one
// character), and in double quotes when it holds a blank. The field has no
// way to write a literal double quote, so a word that holds one is taken as
// already written in the field's quoting ('"my notes.txt"') and goes in as
// it is; a quote left open is closed at the word's end, so that it can
// never join the next word to this one.
void appendPathWord(const char* word) {
    char converted[4 * textBufferSize];
    if (std::strlen(word) >= sizeof converted) pathTooLong();
    pc::fileNameForDisplay(word, converted, sizeof converted);
    size_t quotes = 0;
    for (const char* c = converted; *c; ++c)
        if (*c == '"') ++quotes;
    bool enclose = quotes == 0 && std::strpbrk(converted, " \t") != nullptr;
    bool close = quotes % 2 == 1;
    size_t have = std::strlen(state.pathSpec);
    size_t add = std::strlen(converted) + (enclose ? 2 : 0) + (close ? 1 : 0);
    if (have + 1 + add > textBufferSize - 1) pathTooLong();
    char* out = state.pathSpec + have;
    *out++ = ' ';
    if (enclose) *out++ = '"';
    std::memcpy(out, converted, std::strlen(converted));
    out += std::strlen(converted);
    if (enclose || close) *out++ = '"';
    *out = 0;
}

}  // namespace

// An option word starts with a hyphen and has more after it; "--" ends the
// options, so every later word is a path word. Hyphens elsewhere are part
// of a name ("linux-6.1/*", "phy/*-core.c"), and "-" alone is a name too.
// Option letters are taken in lower case. Path words keep their case: on a
// file system that tells cases apart, changing it would name other files.
void readCommandLine(int argc, char** argv) {
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i];
        if (!optionsEnded) {
            if (std::strcmp(word, "--help") == 0 || std::strcmp(word, "?") == 0) {
                printUsage();
                pc::exitProgram(0);
            }
            if (std::strcmp(word, "--version") == 0) {
                pc::consoleLine(program->banner);
                pc::exitProgram(0);
            }
            if (std::strcmp(word, "--") == 0) {
                optionsEnded = true;
                continue;
            }
            if (word[0] == '-' && word[1] != 0) {
                copyText(state.optionText, word + 1);
                lowerAscii(state.optionText);
                continue;
            }
        }
        appendPathWord(word);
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

namespace {

// Where the search counts the files it has searched, made anew (private,
// empty) for each search; null when it could not be made, and then no
// count is shown.
const char* progressPath = nullptr;

const char* makeProgressFile() {
    const char* path = pc::tempFilePath(grepProgressName);
    if (!path) return nullptr;
    int handle = pc::fileCreateNew(path);
    // A stopped search left it: emptied.
    if (handle < 0) handle = pc::fileCreate(path);
    if (handle < 0) return nullptr;
    pc::fileClose(handle);
    return path;
}

// The number the search last wrote (ASCII digits and a line feed), or 0
// while there is none whole.
uint64_t readProgress(const char* path) {
    int handle = pc::fileOpenRead(path);
    if (handle < 0) return 0;
    uint64_t count = 0;
    bool whole = false;
    int digits = 0;
    uint8_t byte;
    while (pc::fileReadByte(handle, &byte) == 1) {
        if (byte == '\n') {
            whole = digits > 0;
            break;
        }
        if (byte < '0' || byte > '9' || ++digits > 15) break;
        count = count * 10 + (byte - '0');
    }
    pc::fileClose(handle);
    return whole ? count : 0;
}

uint64_t shownProgress = 0;

}  // namespace

void showSearchProgress(uint32_t elapsed) {
    // A quick search shows the plain line.
    if (elapsed <= 100) return;
    if (!progressPath) return;
    uint64_t count = readProgress(progressPath);
    if (count <= shownProgress) return;
    shownProgress = count;
    char digits[24];
    int length = std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(count));
    char text[64] = "Searching...... ";
    size_t out = std::strlen(text);
    for (int i = 0; i < length; ++i) {
        if (i > 0 && (length - i) % 3 == 0) text[out++] = ',';
        text[out++] = digits[i];
    }
    std::memcpy(text + out, count == 1 ? " file" : " files", count == 1 ? 6 : 7);
    // The whole line, into the screen itself: with our output redirected
    // the Searching line went to it once, and the count belongs on the
    // screen alone.
    for (size_t i = 0; text[i]; ++i)
        state.appScreen->putCell(static_cast<uint16_t>(1 + i), program->messageRow,
                                 static_cast<uint8_t>(text[i]), 0x07);
}

// grep -<options>l <text> <patterns...>, its output into the list, as
// argument words: the text is always one word whatever it holds, the option
// letters one word (the flow has dropped their blanks), the patterns split
// at blanks outside double quotes. The search counts its files into the
// progress file as it goes.
int runSearchProgram(const char* text) {
    const char* list = pc::tempFilePath(grepListName);
    const char* errors = pc::tempFilePath(grepErrorName);
    if (!list || !errors) return 1;
    char optionWord[textBufferSize + 3];
    size_t length = 0;
    optionWord[length++] = '-';
    for (const char* c = state.optionText; *c; ++c) optionWord[length++] = *c;
    optionWord[length++] = 'l';
    optionWord[length] = 0;
    CommandWords words;
    words.add(optionWord);
    words.add(text);
    words.split(state.pathSpec);
    static char assignment[4096 + 32];
    const char* environment[2] = {nullptr, nullptr};
    shownProgress = 0;
    progressPath = makeProgressFile();
    if (progressPath) {
        std::snprintf(assignment, sizeof assignment, "TVREPL_PROGRESS=%s", progressPath);
        environment[0] = assignment;
    }
    return words.runStoppable("grep", list, errors, environment, showSearchProgress);
}

void reportLines(const char* path) {
    int handle = pc::fileOpenRead(path);
    if (handle >= 0) {
        char line[textBufferSize];
        uint16_t length = 0;
        uint8_t byte;
        for (;;) {
            int got = pc::fileReadByte(handle, &byte);
            if (got != 1 || byte == '\n' || length == sizeof line - 1) {
                line[length] = 0;
                if (length > 0) pc::reportLater(line);
                length = 0;
            }
            if (got != 1) break;
            if (byte != '\n' && byte != '\r') line[length++] = static_cast<char>(byte);
        }
        pc::fileClose(handle);
    }
}

// The search program's warnings ("Permission denied") would be painted over
// by the next screen: they go to standard error at the end instead.
void endSearch(bool eraseList) {
    if (const char* errors = pc::tempFilePath(grepErrorName)) {
        reportLines(errors);
        pc::fileDelete(errors);
    }
    if (eraseList) {
        if (const char* list = pc::tempFilePath(grepListName)) pc::fileDelete(list);
    }
}

void removeTempFiles() {
    if (!state.tempFilesMade) return;
    if (state.grepListOpen) {
        pc::fileClose(state.grepListHandle);
        if (const char* list = pc::tempFilePath(grepListName)) pc::fileDelete(list);
    }
    if (state.macroTextMade) {
        if (const char* macro = pc::tempFilePath(macroName)) pc::fileDelete(macro);
        if (const char* text = pc::tempFilePath(macroTextName)) pc::fileDelete(text);
    }
    removeEditorFiles();
}

}  // namespace app
