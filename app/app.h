// The application module shared by tvrepl and tvseek: the run's state, the
// temporary files' names, and the Program record that describes what differs
// between the two programs (tvrepl.cpp and tvseek.cpp each hold one). The
// steps of a run are declared beside their sources: command_line.h,
// match_list.h, job.h, search_dialog.h, program_flow.h.
#pragma once

#include <cstdint>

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
    // They only ever go from 0 to 1. A signal's way out removes the
    // private folder itself (pc/), so no handler reads them.
    uint16_t tempFilesMade;
    uint16_t grepListOpen;
    uint16_t macroTextMade;

    Screen* appScreen;
    Window* dialogWindow;
    Window* reviewWindow;
    uint16_t reviewShown;
    uint16_t lastAnswerYes;
};

// One global on purpose: it is the run's whole state, kept as the program
// this one rebuilds kept it: filled by the command line, edited by the
// dialog, read by the search, the list walk and the finish. Every step of
// the one run works on it; passing it to each would change no owner.
// `program` beside it is set once, at the start, and only read.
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

}  // namespace app
