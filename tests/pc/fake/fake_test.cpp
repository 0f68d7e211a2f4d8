// The in-memory PC: what the other layers' tests rely on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "pc/fake/fake.h"
#include "pc/pc.h"
#include "posix/files.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;

namespace {

class InScratchFolder : public ::testing::Test {
protected:
    // The recorded commands, scripts, keys and clock belong to the whole process and not to the
    // fixture. Without a reset they would carry over from the test before.
    void SetUp() override { pc::fake::reset(); }
    std::string path(const std::string& name) const { return (scratch / name).string(); }
    support::ScratchFolder scratch{"tvrepl-fake"};
};

using CommandsTest = InScratchFolder;

// Sets just the fields the tests have in common. A test that needs errorFile or onTerminal fills
// it in afterwards.
pc::Command command(const char* program, const char* const* words, uint16_t count, const char* output) {
    return pc::Command{program, words, count, output};
}

TEST_F(CommandsTest, OutputFileExistsBeforeTheProgramRuns) {
    std::string list = path("$grep.lst");
    bool sawEmptyFile = false;
    // The callback runs at the point where the real program would, so it can look at the output
    // file before anything is written to it.
    pc::fake::scriptResult("grep", 0, [&](const pc::fake::RecordedCommand& run) {
        sawEmptyFile = fs::exists(run.outputFile) && fs::file_size(run.outputFile) == 0;
    });
    const char* words[] = {"-l", "needle", "*.c"};
    EXPECT_EQ(pc::runCommand(command("grep", words, 3, list.c_str())), 0);
    EXPECT_TRUE(sawEmptyFile);
    ASSERT_EQ(pc::fake::commands().size(), 1u);
    EXPECT_EQ(pc::fake::commands()[0].program, "grep");
    // The words are recorded as given: *.c is not expanded, though it stands for files.
    EXPECT_EQ(pc::fake::commands()[0].words, (std::vector<std::string>{"-l", "needle", "*.c"}));
    EXPECT_EQ(pc::fake::commands()[0].outputFile, list);
}

TEST_F(CommandsTest, UncreatableOutputIsOneWithoutRunning) {
    bool ran = false;
    pc::fake::scriptResult("grep", 0, [&](const pc::fake::RecordedCommand&) { ran = true; });
    // The folder named missing is never made, so the output file can't be created.
    std::string bad = path("missing/out");
    EXPECT_EQ(pc::runCommand(command("grep", nullptr, 0, bad.c_str())), 1);
    EXPECT_FALSE(ran);
}

// Like the terminal's, redirections make new files only: a name that exists
// is never written through and the program does not run.
TEST_F(CommandsTest, AnOutputNameThatExistsIsOneWithoutRunning) {
    bool ran = false;
    pc::fake::scriptResult("grep", 0, [&](const pc::fake::RecordedCommand&) { ran = true; });
    std::string taken = path("taken"), out = path("out");
    std::ofstream(taken) << "the user's";
    // The output name is free here and only the error file is taken, so this shows that one
    // occupied name of the two is enough to refuse the run.
    pc::Command withError = command("grep", nullptr, 0, out.c_str());
    withError.errorFile = taken.c_str();
    EXPECT_EQ(pc::runCommand(command("grep", nullptr, 0, taken.c_str())), 1);
    EXPECT_EQ(pc::runStoppableCommand(withError), 1);
    EXPECT_FALSE(ran);
    EXPECT_EQ(support::readFile(taken, "<missing>"), "the user's");
}

// A stoppable run is recorded as one; a script of commandCancelled is the
// user stopping it.
TEST_F(CommandsTest, StoppableRunsAndTheirCancel) {
    std::string list = path("list"), errors = path("errors");
    pc::fake::scriptResult("grep", pc::commandCancelled);
    pc::Command search = command("grep", nullptr, 0, list.c_str());
    search.errorFile = errors.c_str();
    EXPECT_EQ(pc::runStoppableCommand(search), pc::commandCancelled);
    ASSERT_EQ(pc::fake::commands().size(), 1u);
    EXPECT_TRUE(pc::fake::commands()[0].stoppable);
    EXPECT_EQ(pc::fake::commands()[0].errorFile, errors);
    EXPECT_TRUE(fs::exists(list) && fs::exists(errors)) << "the redirections were made";

    pc::Command editor = command("q", nullptr, 0, nullptr);
    editor.onTerminal = true;
    // No result is scripted for q, so it ends with 0. It is the second command recorded, after the
    // cancelled search.
    EXPECT_EQ(pc::runCommand(editor), 0);
    EXPECT_FALSE(pc::fake::commands()[1].stoppable);
    EXPECT_TRUE(pc::fake::commands()[1].onTerminal);
}

// Temporary paths are in one private folder, gone at exit; reports are kept
// in order.
TEST_F(CommandsTest, TempPathsAndLaterReports) {
    const char* list = pc::tempFilePath("$grep.lst");
    ASSERT_NE(list, nullptr);
    std::string folder = pc::fake::tempFolder();
    EXPECT_EQ(std::string(list), support::pathIn(folder, "$grep.lst"));
    EXPECT_TRUE(fs::is_directory(folder));
    pc::reportLater("first");
    pc::reportLater("second");
    EXPECT_EQ(pc::fake::laterReports(), "first\nsecond\n");
    // exitProgram throws instead of ending the process, which lets the test look afterwards and
    // see that the folder is already gone.
    EXPECT_THROW(pc::exitProgram(0), pc::fake::ExitCalled);
    EXPECT_FALSE(fs::exists(folder));
}

// A scripted result stays in force and is not used up by the first run. A program without one ends
// with 0, and a run without an output file is recorded with an empty name.
TEST_F(CommandsTest, ResultsAreScriptedPerProgram) {
    pc::fake::scriptResult("qmac", 3);
    EXPECT_EQ(pc::runCommand(command("qmac", nullptr, 0, nullptr)), 3);
    EXPECT_EQ(pc::runCommand(command("qmac", nullptr, 0, nullptr)), 3);
    EXPECT_EQ(pc::runCommand(command("q", nullptr, 0, nullptr)), 0);
    EXPECT_EQ(pc::fake::commands().size(), 3u);
    EXPECT_EQ(pc::fake::commands()[0].outputFile, "");
}

TEST_F(CommandsTest, FileDeleteUnlinksAndIsRecorded) {
    std::string name = path("$q.txt");
    // Creating and closing at once leaves an empty file on the disk to delete.
    pc::fileClose(pc::fileCreate(name.c_str()));
    EXPECT_EQ(pc::fileDelete(name.c_str()), 0);
    EXPECT_FALSE(fs::exists(name));
    EXPECT_EQ(pc::fake::deletedFiles(), std::vector<std::string>{name});
    EXPECT_TRUE(pc::fake::commands().empty()) << "no program runs for it";
}

// The whole name must match, including case and extension. A variable that was not set gives null,
// not an empty string.
TEST_F(CommandsTest, LookupIsExact) {
    pc::fake::addProgram("grep.com");
    EXPECT_TRUE(pc::findProgram("grep.com"));
    EXPECT_FALSE(pc::findProgram("GREP.COM"));
    EXPECT_FALSE(pc::findProgram("grep"));
    pc::fake::setEnvironment("PATH", "/bin");
    EXPECT_STREQ(pc::getEnvironment("PATH"), "/bin");
    EXPECT_EQ(pc::getEnvironment("COMSPEC"), nullptr);
}

class FakeTest : public ::testing::Test {
protected:
    void SetUp() override { pc::fake::reset(); }
};

// Kept outside the test because the hook is a lambda without captures, which can't reach a local
// variable.
int hookRuns = 0;

TEST_F(FakeTest, ExitRunsTheHookOnce) {
    hookRuns = 0;
    pc::setExitHook([] {
        ++hookRuns;
        pc::exitProgram(2);  // a finalisation that itself exits must not loop
    });
    // Caught by hand rather than with EXPECT_THROW so that the status can be read: the hook's own
    // exitProgram(2) replaces the 0 asked for here.
    try {
        pc::exitProgram(0);
        FAIL() << "exitProgram returned";
    } catch (const pc::fake::ExitCalled& exit) {
        EXPECT_EQ(exit.status, 2);
    }
    // A later exit still throws but leaves the hook alone, so the count below stays at 1.
    EXPECT_THROW(pc::exitProgram(5), pc::fake::ExitCalled);
    EXPECT_EQ(hookRuns, 1);
}

TEST_F(FakeTest, ConsoleIsCapturedWithTheCursorOfEachWrite) {
    pc::setCursorPosition(12, 30);
    pc::consoleWrite("Searching", 9);
    // The length decides, not the end of the string: three of the six dots are written.
    pc::consoleWrite("......", 3);
    pc::setCursorPosition(24, 0);
    pc::consoleLine(" done");
    EXPECT_EQ(pc::fake::console(), "Searching... done\n");
    ASSERT_EQ(pc::fake::consoleWrites().size(), 3u);
    EXPECT_EQ(pc::fake::consoleWrites()[1].text, "...");
    EXPECT_EQ(pc::fake::consoleWrites()[1].row, 12);
    // Still column 30 after nine characters: a write does not move the cursor, so only
    // setCursorPosition changes the recorded place.
    EXPECT_EQ(pc::fake::consoleWrites()[1].column, 30);
    EXPECT_EQ(pc::fake::consoleWrites()[2].text, " done\n");
    EXPECT_EQ(pc::fake::consoleWrites()[2].row, 24);
    pc::fake::clearConsole();
    EXPECT_EQ(pc::fake::console(), "");
    EXPECT_TRUE(pc::fake::consoleWrites().empty());
}

TEST_F(FakeTest, KeystrokesInOrderWithTheHookFirst) {
    pc::fake::pushKey('a', 0x1E);
    // The code is 100h plus the scan code, so 148h is read back as character 0 with scan code 48h.
    pc::fake::pushKeyCode(0x148);
    pc::fake::pushText("yN");
    std::vector<size_t> leftAtHook;
    pc::fake::onKeyRead([&] { leftAtHook.push_back(pc::fake::keysLeft()); });
    EXPECT_EQ(pc::readKeystroke().scanCode, 0x1E);
    pc::Keystroke up = pc::readKeystroke();
    EXPECT_EQ(up.character, 0);
    EXPECT_EQ(up.scanCode, 0x48);
    EXPECT_EQ(pc::readKeystroke().character, 'y');
    EXPECT_EQ(pc::readKeystroke().character, 'N');
    EXPECT_THROW(pc::readKeystroke(), pc::fake::NoMoreKeys);
    // Four keys were pushed and the hook runs before one is taken, so it first sees 4. The final 0
    // comes from the read that throws: the hook runs even when nothing is left, which gives it a
    // chance to push more.
    EXPECT_EQ(leftAtHook, (std::vector<size_t>{4, 3, 2, 1, 0}));
}

TEST_F(FakeTest, InsKeystrokeFlipsTheInsertToggle) {
    EXPECT_EQ(pc::readShiftFlags(), 0x80);  // Insert starts on
    pc::fake::pushKey(0, 0x52);
    pc::fake::pushKey(0, 0x53);
    pc::fake::pushKey(0, 0x52);
    // Reading the key flips the toggle, not pushing it. Both Ins keys are already waiting here,
    // and flipping at the push would have brought the flag back to 80h.
    pc::readKeystroke();
    EXPECT_EQ(pc::readShiftFlags(), 0x00);
    pc::readKeystroke();
    EXPECT_EQ(pc::readShiftFlags(), 0x00);
    pc::readKeystroke();
    EXPECT_EQ(pc::readShiftFlags(), 0x80);
}

// A key without a character takes two reads, 0 and then its scan code, here 3Bh for F1. A key with
// a character takes one, and its scan code is not handed out.
TEST_F(FakeTest, CharacterInputGivesZeroThenTheScanCode) {
    pc::fake::pushKey(0, 0x3B);
    pc::fake::pushKey('y', 0x15);
    EXPECT_EQ(pc::readCharNoEcho(), 0);
    EXPECT_EQ(pc::readCharNoEcho(), 0x3B);
    EXPECT_EQ(pc::readCharNoEcho(), 'y');
    EXPECT_EQ(pc::fake::keysLeft(), 0u);
}

TEST_F(FakeTest, ClockMovesOnlyWhenWaitingOrSpinning) {
    pc::fake::setClock(100);
    pc::idleUntil(150);
    EXPECT_EQ(pc::clockHundredths(), 150u);
    pc::idleUntil(120);  // never backwards
    EXPECT_EQ(pc::fake::now(), 150u);
    // This spins as a program polling the clock would. The read after it moves the clock by one
    // hundredth, so a loop that waits for the time to change can't hang a test.
    for (int i = 0; i < 9999; ++i) pc::clockHundredths();
    EXPECT_EQ(pc::fake::now(), 150u);
    EXPECT_EQ(pc::clockHundredths(), 151u);  // 10000 reads without a wait: one tick

    // The target is 20h ahead once the 32-bit counter wraps, though it is the smaller number.
    // Whether a time is past must therefore be judged by the wrapped difference, not by a plain
    // comparison.
    pc::fake::setClock(0xFFFFFFF0u);
    pc::idleUntil(0x10);  // across the wrap
    EXPECT_EQ(pc::fake::now(), 0x10u);
}

// The hook runs once for each wait and sees the time at which the wait began: 7, then 182 where
// the first one ended.
TEST_F(FakeTest, IdleHookSeesTheClockBeforeItMoves) {
    std::vector<uint32_t> seen;
    pc::fake::onIdle([&] { seen.push_back(pc::fake::now()); });
    pc::fake::setClock(7);
    pc::idleUntil(182);
    pc::idleUntil(190);
    EXPECT_EQ(seen, (std::vector<uint32_t>{7, 182}));
    EXPECT_EQ(pc::fake::now(), 190u);
}

// A port nobody set reads as 0. A write is read back later and also logged with the clock's time,
// while setPortValue only changes the answer, so the log holds one entry.
TEST_F(FakeTest, PortsAnswerTheLastValue) {
    EXPECT_EQ(pc::portIn(0x61), 0);
    pc::fake::setPortValue(0x61, 0x4C);
    EXPECT_EQ(pc::portIn(0x61), 0x4C);
    pc::fake::setClock(42);
    pc::portOut(0x61, 0x4F);
    EXPECT_EQ(pc::portIn(0x61), 0x4F);
    ASSERT_EQ(pc::fake::portWrites().size(), 1u);
    EXPECT_EQ(pc::fake::portWrites()[0].port, 0x61);
    EXPECT_EQ(pc::fake::portWrites()[0].value, 0x4F);
    EXPECT_EQ(pc::fake::portWrites()[0].time, 42u);
}

TEST_F(FakeTest, VideoMemorySizedAtTheFirstUse) {
    pc::fake::setVideoMode(3, 132);
    // The number is that of the last row counted from 0, so 49 makes 50 rows. A 0 means that none
    // is known, and the page then has 25 rows, as the second half shows.
    pc::fake::setFontInfo(49);
    uint16_t* page = pc::videoMemory();
    EXPECT_EQ(pc::videoMemory(), page);  // every call: the same page
    // The last cell of the page: index 132 * 50 - 1, which is column 132 of row 50 when counted
    // from 1. The low byte 41h is the character A and the high byte 1Bh its attribute.
    page[132 * 50 - 1] = 0x1B41;
    EXPECT_EQ(pc::fake::cellAt(132, 50), 0x1B41);
    EXPECT_EQ(pc::fake::charAt(132, 50), 'A');
    EXPECT_EQ(pc::fake::attrAt(132, 50), 0x1B);
    // A fresh page holds blanks (20h) with attribute 07h. Places off the page read as 0, so a test
    // can tell them from an empty cell.
    EXPECT_EQ(pc::fake::cellAt(1, 1), 0x0720);
    EXPECT_EQ(pc::fake::rowText(50).size(), 132u);
    EXPECT_EQ(pc::fake::rowText(50).back(), 'A');
    EXPECT_EQ(pc::fake::cellAt(133, 1), 0);
    EXPECT_EQ(pc::fake::cellAt(1, 51), 0);

    // The page keeps the size it got at its first use, so a reset is needed before another size
    // can take effect.
    pc::fake::reset();
    pc::fake::setFontInfo(0);
    pc::videoMemory();
    EXPECT_EQ(pc::fake::rowText(25).size(), 80u);
    EXPECT_EQ(pc::fake::rowText(26), "");
}

TEST_F(FakeTest, TerminalBytesGoThroughTheDecoder) {
    // Gives three keys: a, Up and Enter. With the Esc pushed next, four are waiting.
    pc::fake::pushTerminalBytes("a\x1b[A\r");
    pc::fake::pushTerminalBytes("\x1b", 3);  // silence after it: a lone Esc
    ASSERT_EQ(pc::fake::keysLeft(), 4u);
    EXPECT_EQ(pc::readKeystroke().character, 'a');
    pc::Keystroke up = pc::readKeystroke();
    EXPECT_EQ(up.character, 0);
    EXPECT_EQ(up.scanCode, 0x48);
    pc::Keystroke enter = pc::readKeystroke();
    EXPECT_EQ(enter.character, 0x0D);
    EXPECT_EQ(enter.scanCode, 0x1C);
    pc::Keystroke esc = pc::readKeystroke();
    EXPECT_EQ(esc.character, 0x1B);
    EXPECT_EQ(esc.scanCode, 0x01);
    EXPECT_EQ(pc::fake::now(), 0u);  // the program's clock is not moved by typing
}

TEST_F(FakeTest, EscWithoutSilenceWaitsForWhatFollows) {
    pc::fake::pushTerminalBytes("\x1b");
    EXPECT_EQ(pc::fake::keysLeft(), 0u);
    // The decoder keeps its state between pushes, so this completes the Esc from before into Down
    // (50h) instead of typing [ and B.
    pc::fake::pushTerminalBytes("[B");  // at once: the rest of the sequence
    ASSERT_EQ(pc::fake::keysLeft(), 1u);
    EXPECT_EQ(pc::readKeystroke().scanCode, 0x50);

    pc::fake::pushTerminalBytes("\x1b[2~");
    pc::fake::pushTerminalBytes("\x1b[2~");
    EXPECT_EQ(pc::readKeystroke().scanCode, 0x52);
    EXPECT_EQ(pc::readShiftFlags(), 0x00);  // Ins typed at the terminal flips the toggle too
    EXPECT_EQ(pc::readKeystroke().scanCode, 0x52);
    EXPECT_EQ(pc::readShiftFlags(), 0x80);
}

}  // namespace
