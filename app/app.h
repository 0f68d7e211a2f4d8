// The application module shared by tvrepl and tvseek: the run's state and
// every step of a run. What differs between the two programs is described by
// one Program record (below: tvrepl.cpp and tvseek.cpp each hold one).
#pragma once

#include <cstdint>

#include "input/form.h"
#include "input/keyboard.h"
#include "pc/pc.h"

namespace base {
class Screen;
}
namespace window {
class Window;
}

namespace app {

using base::Screen;
using input::FieldSpec;
using input::textBufferSize;
using window::Window;

constexpr uint16_t shownNameLimit = 64;
// A list line holds a file name, and a name can be as long as the system's
// longest path (4096 bytes on Linux): room for two, and the line's frame.
constexpr uint16_t listLineSize = 2 * 4096 + 16;
constexpr uint16_t pathFieldLength = input::textLimit;

// The temporary files, in the run's private folder.
constexpr const char* grepListName = "$grep.lst";
constexpr const char* grepErrorName = "$grep.err";
constexpr const char* grepProgressName = "$grep.cnt";  // files searched so far, written by the search
constexpr const char* compilerErrorName = "$qmac.err";
constexpr const char* macroTextName = "$q.txt";
constexpr const char* macroName = "$q.mac";
// q.exe's report of each run, and its output and errors when it runs
// without the terminal.
constexpr const char* reportName = "$q.rep";
constexpr const char* editorOutputName = "$q.out";
constexpr const char* editorErrorName = "$q.err";

// The run's state: texts are zero-terminated CP437 bytes, at most
// input::textLimit.
struct AppState {
    char searchText[textBufferSize];
    char replaceText[textBufferSize];
    char optionText[textBufferSize];
    char pathSpec[textBufferSize];
    char grepLine[listLineSize];
    char fileName[listLineSize];
    int grepListHandle;
    int macroTextHandle;
    // Read by the signal cleanup: they only ever go from 0 to 1.
    volatile uint16_t tempFilesMade;
    volatile uint16_t grepListOpen;
    volatile uint16_t macroTextMade;

    Screen* appScreen;
    Window* dialogWindow;
    Window* reviewWindow;
    uint16_t reviewShown;
    uint16_t lastAnswerYes;
};

extern AppState state;

struct CursorPlace {
    uint16_t column;
    uint16_t row;
};

enum class FieldRole : uint8_t { find, put, path, mode };

// Everything in which tvrepl and tvseek differ.
struct Program {
    const char* name;       // "tvrepl"
    const char* usageLine;  // the third usage line
    const char* banner;     // the banner line
    const char* dialogTitle;
    uint16_t dialogHeight;
    bool fixedColours;  // windows in 17h (tvrepl) rather than attrNormal
    const FieldRole* fieldRoles;
    uint16_t fieldCount;
    uint16_t firstFieldRow;  // rows of the fields: 2, 4, 6, ...
    uint16_t messageRow;     // the screen row of "Searching......" and the compiler run
    const char* reviewPrompt;
    bool hasReplacement;        // the macro carries a replacement
    bool modeEscQuitsAtOnce;    // Esc in the Mode field returns before the value is kept
    bool modeValueHighlighted;  // the Mode value shown in attrHighlight at the end
    bool tracksReviewShown;
    CursorPlace bannerNoTempFiles;
    CursorPlace bannerAfterYes;
    CursorPlace bannerNoReview;  // used only when tracksReviewShown
    CursorPlace bannerOtherwise;
};

extern const Program* program;
extern const Program tvreplProgram;
extern const Program tvseekProgram;

// ---- Command line and search command ----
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

// ---- Match list and editor macro ----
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

// ---- The job: the files' count and what became of them ----
// The names the list offers, counted before the first offer.
uint32_t countListedFiles();
// The walk's rule for a list line: it names a file to offer (unless the
// file is no longer there as the search saw it).
bool takeListedName(const char* line, char* name);
void noteSkipped(pc::FileKind kind);
// Files never offered because the user stopped the review.
void noteLeftAlone(uint32_t count);
// Around each run of q.exe on a file: before, a new report file and the
// file's bytes fingerprinted; after, q.exe's report, or the bytes compared.
void beforeEditor(const char* name);
void afterEditor(const char* name);
void removeEditorFiles();
// The summary's lines for standard error; none after a run that changed
// and refused nothing, none from tvseek.
void reportSummary();
void resetJob();

// ---- Dialog and program flow ----
// The Path and Mode fields show the values the command line gave.
void showStartValues();
// `again`: back after a stopped search, every field kept.
uint16_t runSearchDialog(bool again = false);
int programEntry(int argc, char** argv);
[[noreturn]] void finishAndExit();

// Runs `entry` of the program described by `description`.
[[noreturn]] void runApplication(int argc, char** argv, const Program& description);

}  // namespace app
