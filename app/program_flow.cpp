// A run from start to finish: set-up, tool check, dialog, search, review of
// every matching file, and the finish.
#include "app/program_flow.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "app/app.h"
#include "app/command_line.h"
#include "app/job.h"
#include "app/match_list.h"
#include "app/search_dialog.h"
#include "app/startup.h"
#include "base/screen.h"
#include "input/keyboard.h"
#include "input/prompt.h"
#include "pc/pc.h"
#include "posix/write_record.h"
#include "window/window.h"

using base::attrAlert;
using base::attrNormal;
using base::String;
using input::delay;
using input::messageBox;
using input::readKey;
using input::trimPathText;
using input::trimText;
using window::centreColumn;
using window::frameSingle;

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

// The file at hand in the review window: which one of how many in the top
// frame line, the name centred on row 2.
void showFile(Window& review, char* shownName, uint32_t number, uint32_t total) {
    review.redraw();
    char count[40];
    std::snprintf(count, sizeof count, " %u of %u ", number, total);
    review.showTitle(count);
    char displayName[listLineSize];
    pc::fileNameForDisplay(state.fileName, displayName, sizeof displayName);
    shortenForDisplay(displayName, shownName);
    review.putCentred(shownName, 2);
}

// The key that replaces in all the rest, shown in the bottom frame line so
// that it is found without the manual.
constexpr const char* allKeyHint = " ~A: all the rest ";

void showPrompt(Window& review) {
    review.putHotText(19, 4, program->reviewPrompt);
    if (program->hasReplacement) review.putHotText(centreColumn(review.width, 17), review.height, allKeyHint);
}

// Asked once more on the prompt line: only Y or y as a character goes on;
// any other key cancels and the prompt comes back.
bool confirmAllTheRest(Window& review, uint32_t remaining) {
    char question[80];
    if (remaining == 1)
        std::snprintf(question, sizeof question, "Replace in the 1 remaining file? Y/N");
    else
        std::snprintf(question, sizeof question, "Replace in all %u remaining files? Y/N", remaining);
    uint16_t row = static_cast<uint16_t>(review.height - 1);
    review.clearRun(2, row, static_cast<uint16_t>(review.width - 2));
    review.putString(centreColumn(review.width, static_cast<uint16_t>(std::strlen(question))), row,
                     attrAlert(), question);
    int16_t key = readKey();
    review.clearRun(2, row, static_cast<uint16_t>(review.width - 2));
    showPrompt(review);
    return key == 'Y' || key == 'y';
}

// One run of q.exe on the file at hand, between the job's notes; a run
// that fails ends the review.
void editFile(int (*runEditor)(const char*)) {
    beforeEditor(state.fileName);
    int result = runEditor(state.fileName);
    afterEditor(state.fileName);
    if (result != 0) {
        messageBox("Couldn't run QEdit.exe", 0, 0);
        finishAndExit();
    }
}

enum class Answer : uint8_t { yes, no, quitAll, allTheRest };

// Offers one file.
Answer offerFile(char* shownName, uint32_t number, uint32_t total) {
    Window& review = *state.reviewWindow;
    showFile(review, shownName, number, total);
    showPrompt(review);

    // Only the low eight bits answer Y, N and Esc (Shift+F6 is a Yes); the
    // new key of all the rest takes the character itself, so no function key
    // whose scan code is 41h or 61h (F7, Ctrl+F4) starts it.
    uint8_t answer;
    for (;;) {
        int16_t key = readKey();
        if (program->hasReplacement && (key == 'A' || key == 'a')) {
            if (confirmAllTheRest(review, total - number + 1)) {
                state.lastAnswerYes = 0;
                return Answer::allTheRest;
            }
            continue;
        }
        answer = static_cast<uint8_t>(key & 0xFF);
        if (answer == 'Y' || answer == 'y' || answer == 'N' || answer == 'n' || answer == 0x1B) break;
    }
    state.lastAnswerYes = answer == 'Y' || answer == 'y';
    if (state.lastAnswerYes) {
        state.appScreen->clearScreen();
        state.appScreen->restoreCursor();
        editFile(runEditorOnTerminal);
        state.appScreen->hideCursor();
        return Answer::yes;
    }
    return answer == 0x1B ? Answer::quitAll : Answer::no;
}

// One file of all the rest, shown as it goes; false when Esc (or Ctrl+C)
// was typed meanwhile: the file at hand is finished, no other is begun.
bool replaceWithoutAsking(char* shownName, uint32_t number, uint32_t total) {
    Window& review = *state.reviewWindow;
    showFile(review, shownName, number, total);
    const char* status = "Replacing in all the rest,   ~E~s~c to stop";
    review.putHotText(centreColumn(review.width, 40), 4, status);
    editFile(runEditorWithoutAsking);
    bool stop = false;
    while (pc::keystrokeWaiting()) {
        int16_t key = readKey();
        if (key == input::keyEsc || key == 3) stop = true;
    }
    return !stop;
}

}  // namespace

bool takeListedName(const char* line, char* name) {
    if (!takeFileName(line, name)) return false;
    if (name[0] == 0) return false;
    // The run's own files, wherever the private folder is (TMPDIR inside
    // the searched tree): known by what they are, so a user's $q.txt is offered.
    return !pc::isTempFile(name);
}

uint32_t countListedFiles() {
    const char* list = pc::tempFilePath(grepListName);
    int handle = list ? pc::fileOpenRead(list) : -1;
    if (handle < 0) return 0;
    uint32_t count = 0;
    while (readGrepLine(handle, state.grepLine))
        if (takeListedName(state.grepLine, state.fileName)) ++count;
    pc::fileClose(handle);
    return count;
}

namespace {

[[noreturn]] void reviewWalk() {
    bool firstMatch = true;
    bool allTheRest = false;
    char shownName[textBufferSize] = "";
    // The total shrinks by every name that is no longer there to offer, so
    // the count never runs past it.
    uint32_t total = countListedFiles();
    uint32_t number = 0;
    openGrepList();
    while (readGrepLine(state.grepListHandle, state.grepLine)) {
        if (!takeListedName(state.grepLine, state.fileName)) continue;
        if (!stillOffered(state.fileName)) {
            noteSkipped(pc::fileKind(state.fileName));
            if (total > number) --total;
            continue;
        }
        if (firstMatch) prepareReview();
        firstMatch = false;
        ++number;
        if (!allTheRest) {
            Answer answer = offerFile(shownName, number, total);
            if (answer == Answer::quitAll) {
                noteLeftAlone(total - number);
                break;
            }
            if (answer != Answer::allTheRest) continue;
            allTheRest = true;
            pc::setEnvironment("TVREPL_CONFIRM", "all");
        }
        if (!replaceWithoutAsking(shownName, number, total)) {
            noteLeftAlone(total - number);
            break;
        }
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
    reportSummary();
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

    if (state.optionText[0] == 0) std::strcpy(state.optionText, " ");
    trimPathText(state.pathSpec);
    showStartValues();

    // A search the user stops brings the dialog back with everything kept,
    // so a path that was too broad can be narrowed.
    bool again = false;
    for (;;) {
        if (!runSearchDialog(again)) finishAndExit();
        trimText(state.optionText);
        dropBlanks(state.optionText);

        state.appScreen->setCursorPos(1, program->messageRow);
        pc::consoleLine("Searching......");
        int result = runSearchProgram(state.searchText);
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

void appModuleInit() {
    std::memset(&state, 0, sizeof state);
    resetJob();
}
void appModuleFini() { resetJob(); }

}  // namespace

void runApplication(int argc, char** argv, const Program& description) {
    program = &description;
    // A run of q.exe that was killed may have left the old content of a
    // user's file in a copy: the user hears of it once this run ends.
    for (const std::string& line : posix::tidyAfterDeadRuns())
        pc::reportLater((std::string(description.name) + ": " + line).c_str());
    runProgram(argc, argv, programEntry, ProgramModules{appModuleInit, appModuleFini});
}

}  // namespace app
