// A run from start to finish: set-up, tool check, dialog, search, review of
// every matching file, and the finish.
#include <cstring>
#include <new>

#include "app/app.h"
#include "app/startup.h"
#include "base/screen.h"
#include "input/form.h"
#include "input/keyboard.h"
#include "input/prompt.h"
#include "pc/pc.h"
#include "window/window.h"

using base::attrHighlight;
using base::attrNormal;
using base::String;
using input::delay;
using input::messageBox;
using input::readKey;
using input::trimPathText;
using input::trimText;
using wm::frameSingle;

namespace app {

namespace {

// Screen and windows come from the heap; without them there is no run.
[[noreturn]] void outOfMemory() {
    pc::consoleLine("\aERROR: not enough memory");
    pc::exitProgram(1);
}

Window* makeWindow(uint16_t col, uint16_t row, uint16_t width, uint16_t height) {
    uint8_t colours = program->fixedColours ? 0x17 : attrNormal();
    Window* window =
        new (std::nothrow) Window(col, row, width, height, colours, colours, frameSingle, String(""), 0);
    if (!window) outOfMemory();
    return window;
}

void prepareReview() {
    writeMacroFile();
    state.appScreen->setCursorPos(1, program->messageRow);
    if (compileMacro() != 0) {
        messageBox("Couldn't run Qmac.exe", 0, 0);
        finishAndExit();
    }
    state.appScreen->clearScreen();
    state.reviewWindow = makeWindow(6, 5, 68, 5);
    state.dialogWindow->hide();
    state.reviewWindow->show();
    if (program->tracksReviewShown) state.reviewShown = 1;
}

// Offers one file; false when the user quits all.
bool offerFile(char* shownName) {
    Window& review = *state.reviewWindow;
    review.redraw();
    review.putHotText(19, 4, program->reviewPrompt);
    char displayName[listLineSize];
    pc::fileNameForDisplay(state.fileName, displayName, sizeof displayName);
    shortenForDisplay(displayName, shownName);
    review.putCentred(shownName, 2);

    uint8_t answer;
    for (;;) {
        answer = static_cast<uint8_t>(readKey() & 0xFF);
        if (answer == 'Y' || answer == 'y' || answer == 'N' || answer == 'n' || answer == 0x1B) break;
    }
    state.lastAnswerYes = answer == 'Y' || answer == 'y';
    if (state.lastAnswerYes) {
        state.appScreen->clearScreen();
        state.appScreen->restoreCursor();
        if (runEditor(state.fileName) != 0) {
            messageBox("Couldn't run QEdit.exe", 0, 0);
            finishAndExit();
        }
        state.appScreen->hideCursor();
    }
    return answer != 0x1B;
}

[[noreturn]] void reviewWalk() {
    bool firstMatch = true;
    char shownName[textBufferSize] = "";
    openGrepList();
    while (readGrepLine(state.grepListHandle, state.grepLine)) {
        if (!takeFileName(state.grepLine, state.fileName)) continue;
        if (state.fileName[0] == 0) continue;
        // The run's own files, wherever the private folder is (TMPDIR inside
        // the searched tree): known by what they are, so a user's $q.txt is offered.
        if (pc::isTempFile(state.fileName)) continue;
        if (!stillOffered(state.fileName)) continue;
        if (firstMatch) prepareReview();
        bool goOn = offerFile(shownName);
        firstMatch = false;
        if (!goOn) break;
    }
    if (firstMatch) messageBox("No Matches Found", 0, 0);
    finishAndExit();
}

// Every run ends on a cleared screen with the cursor home and visible.
[[noreturn]] void endWithClearScreen() {
    state.appScreen->clearScreen();
    state.appScreen->setCursorPos(1, 1);
    state.appScreen->restoreCursor();
    delete state.appScreen;
    state.appScreen = nullptr;
    pc::exitProgram(0);
}

}  // namespace

void finishAndExit() {
    const CursorPlace* place = &program->bannerOtherwise;
    bool pause = false;
    if (!state.tempFilesMade) {
        place = &program->bannerNoTempFiles;
        pause = true;
    } else if (state.lastAnswerYes) {
        place = &program->bannerAfterYes;
    } else if (program->tracksReviewShown && !state.reviewShown) {
        place = &program->bannerNoReview;
    }
    state.appScreen->setCursorPos(place->column, place->row);
    pc::consoleLine(program->banner);
    if (pause) delay(35, 0);

    removeTempFiles();
    delete state.dialogWindow;
    state.dialogWindow = nullptr;
    delete state.reviewWindow;
    state.reviewWindow = nullptr;
    endWithClearScreen();
}

namespace {

// The option letters for the search and the macro alike: a blank the Mode
// field let in would split the option word.
void dropBlanks(char* text) {
    char* out = text;
    for (const char* in = text; *in; ++in)
        if (*in != ' ' && *in != '\t') *out++ = *in;
    *out = 0;
}

}  // namespace

int programEntry(int argc, char** argv) {
    readCommandLine(argc, argv);

    state.appScreen = new (std::nothrow) Screen;
    if (!state.appScreen) outOfMemory();
    state.dialogWindow = makeWindow(1, 3, 80, program->dialogHeight);
    state.appScreen->clearScreen();
    state.dialogWindow->show();

    if (const char* missing = findMissingTool()) {
        messageBox(missingToolMessage(missing), 1, 0);
        endWithClearScreen();
    }

    DialogField fields[4];
    uint16_t count = dialogFields(fields);
    const DialogField* pathField = nullptr;
    const DialogField* modeField = &fields[count - 1];
    for (uint16_t i = 0; i < count; ++i)
        if (program->fieldRoles[i] == FieldRole::path) pathField = &fields[i];

    if (state.optionText[0] == 0) std::strcpy(state.optionText, " ");
    trimPathText(state.pathSpec);
    drawFieldValue(*state.dialogWindow, pathField->spec, state.pathSpec, attrHighlight());
    drawFieldValue(*state.dialogWindow, modeField->spec, state.optionText, attrHighlight());

    // A search the user stops brings the dialog back with everything kept,
    // so a path that was too broad can be narrowed.
    bool again = false;
    for (;;) {
        if (!runSearchDialog(again)) finishAndExit();
        trimText(state.optionText);
        dropBlanks(state.optionText);

        state.appScreen->setCursorPos(1, program->messageRow);
        pc::consoleLine("Searching......");
        int result = runSearch(state.searchText);
        if (result == pc::commandCancelled) {
            endSearch(true);
            state.appScreen->clearScreen();
            state.dialogWindow->redraw();
            again = true;
            continue;
        }
        if (result != 0) {
            // The redirection made the list even though the search failed;
            // it is ours, so it goes.
            endSearch(true);
            messageBox("Problem running Borland's Grep.com", 0, 0);
            finishAndExit();
        }
        endSearch(false);
        break;
    }
    reviewWalk();
}

namespace {

void appModuleInit() { std::memset(&state, 0, sizeof state); }
void appModuleFini() {}

}  // namespace

void runApplication(int argc, char** argv, const Program& description) {
    program = &description;
    runProgram(argc, argv, programEntry, ProgramModules{appModuleInit, appModuleFini});
}

}  // namespace app
