// Whole runs of both programs on the in-memory PC: the screens the user sees,
// the commands run, the messages, the banner and what is left behind.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>

#include "app_fixture.h"
#include "base/screen.h"
#include "input/keyboard.h"
#include "tests/support/system.h"
#include "tests/support/table.h"

using base::screenState;
using input::keyDown;
using input::keyEnter;
using input::keyEsc;
using input::keyShiftTab;
using input::keyUp;

namespace app {
namespace {

struct Snapshot {
    std::vector<std::string> rows;  // 1-based rows at index row - 1
    std::vector<std::vector<uint8_t>> attrs;
    int cursorRow, cursorColumn;  // 1-based
    bool cursorVisible;

    std::string text(int column, int row, size_t length) const {
        return rows[row - 1].substr(column - 1, length);
    }
    uint8_t attr(int column, int row) const { return attrs[row - 1][column - 1]; }
};

Snapshot snapshot() {
    Snapshot s;
    for (int row = 1; row <= 25; ++row) {
        s.rows.push_back(pc::fake::rowText(row));
        std::vector<uint8_t> a;
        for (int column = 1; column <= 80; ++column) a.push_back(pc::fake::attrAt(column, row));
        s.attrs.push_back(a);
    }
    s.cursorRow = pc::fake::cursorRow() + 1;
    s.cursorColumn = pc::fake::cursorColumn() + 1;
    s.cursorVisible = (pc::fake::cursorShape() & 0x2000) == 0;
    return s;
}

std::string frameLine(uint8_t left, uint8_t right, const std::string& middle) {
    return std::string(1, static_cast<char>(left)) + middle + std::string(1, static_cast<char>(right));
}

std::string horizontal(size_t n) { return std::string(n, '\xC4'); }

class Flow : public AppTest {
public:
    void SetUp() override {
        AppTest::SetUp();
        std::memset(&screenState, 0, sizeof screenState);
        for (const char* tool : {"grep.com", "qmac.exe", "q.exe"}) pc::fake::addProgram(tool);
        pc::fake::onKeyRead([this] { atKeys.push_back(snapshot()); });
        pc::fake::onIdle([this] { atPauses.push_back(snapshot()); });
    }

    // The status the program ended with.
    int run(const Program& which, std::vector<std::string> words) {
        words.insert(words.begin(), which.name);
        Args args(words);
        try {
            runApplication(args.argc(), args.argv(), which);
        } catch (const pc::fake::ExitCalled& e) {
            return e.status;
        } catch (const pc::fake::NoMoreKeys&) {
            ADD_FAILURE() << "the program waited for more keys than the test gave";
        }
        return -1;
    }

    // The search program writes these lines into its output file; the
    // files themselves are made here (the review offers only files that
    // are still there).
    void grepFinds(const std::vector<std::string>& names, int result = 0, bool makeFiles = true) {
        for (const std::string& name : names) {
            if (!makeFiles) break;
            std::filesystem::path file(name);
            if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
            if (!std::filesystem::exists(std::filesystem::symlink_status(file))) writeFile(name, "text\n");
        }
        pc::fake::scriptResult("grep", result, [names](const pc::fake::RecordedCommand& c) {
            std::string list;
            for (const std::string& name : names) list += "File " + name + ":\r\n";
            writeFile(c.outputFile, list);
        });
    }

    void type(const std::string& text) { pc::fake::pushText(text); }
    void key(int code) { pc::fake::pushKeyCode(code); }

    std::vector<std::string> editedFiles() const {
        std::vector<std::string> files;
        for (const auto& c : pc::fake::commands())
            if (c.program == "q") files.push_back(c.words.at(0));
        return files;
    }

    const pc::fake::ConsoleWrite* bannerWrite(const Program& which) const {
        for (const auto& w : pc::fake::consoleWrites())
            if (w.text.find(which.banner) != std::string::npos) return &w;
        return nullptr;
    }

    void expectCleanFinish() {
        Snapshot end = snapshot();
        for (int row = 1; row <= 25; ++row) {
            EXPECT_EQ(end.rows[row - 1], std::string(80, ' ')) << "row " << row;
            for (int column = 1; column <= 80; ++column)
                if (end.attr(column, row) != 0x07) {
                    ADD_FAILURE() << "attribute at " << column << "," << row;
                    return;
                }
        }
        EXPECT_EQ(end.cursorRow, 1);
        EXPECT_EQ(end.cursorColumn, 1);
        EXPECT_TRUE(end.cursorVisible);
        for (const char* temp : {"$grep.lst", "$q.txt", "$q.mac", "$grep.err"})
            EXPECT_FALSE(support::holdsName(".", temp)) << temp << " in the current folder";
        if (!pc::fake::tempFolder().empty()) {
            EXPECT_FALSE(std::filesystem::exists(pc::fake::tempFolder())) << "the private folder is left";
        }
    }

    std::vector<Snapshot> atKeys, atPauses;
};

TEST_F(Flow, TvreplDialogScreen) {
    key(keyEsc);
    EXPECT_EQ(run(tvreplProgram, {"-WI", "*.TXT"}), 0);
    ASSERT_EQ(atKeys.size(), 1u);
    const Snapshot& s = atKeys[0];

    const std::string title = " Tovik Find and Replace ";
    EXPECT_EQ(s.rows[2], frameLine(0xDA, 0xBF, horizontal(27) + title + horizontal(27)));
    EXPECT_EQ(s.rows[3], "\xB3 Find: " + std::string(71, ' ') + "\xB3");
    EXPECT_EQ(s.rows[4], "\xB3" + std::string(78, ' ') + "\xB3");
    EXPECT_EQ(s.rows[5], "\xB3 Put : " + std::string(71, ' ') + "\xB3");
    EXPECT_EQ(s.rows[7], "\xB3 Path: *.TXT" + std::string(66, ' ') + "\xB3");
    EXPECT_EQ(s.rows[9], "\xB3 Mode: wi" + std::string(69, ' ') + "\xB3");
    const std::string footer = " Esc to quit ";
    EXPECT_EQ(s.rows[10], frameLine(0xC0, 0xD9, horizontal(32) + footer + horizontal(33)));
    for (int row : {1, 2, 12, 25}) EXPECT_EQ(s.rows[row - 1], std::string(80, ' ')) << row;

    EXPECT_EQ(s.attr(1, 3), 0x17);
    EXPECT_EQ(s.attr(3, 4), 0x17) << "labels in the window's colour";
    EXPECT_EQ(s.attr(9, 8), 0x1B) << "the command line's path highlighted";
    EXPECT_EQ(s.attr(9, 10), 0x1B);
    EXPECT_EQ(s.attr(1, 1), 0x07);
    EXPECT_EQ(s.cursorColumn, 9);
    EXPECT_EQ(s.cursorRow, 4);
    EXPECT_TRUE(s.cursorVisible);

    // Esc: the banner at 7, 12, the pause, a cleared screen.
    const pc::fake::ConsoleWrite* banner = bannerWrite(tvreplProgram);
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->column + 1, 7);
    EXPECT_EQ(banner->row + 1, 12);
    EXPECT_GE(pc::fake::now(), 35u);
    EXPECT_TRUE(pc::fake::commands().empty());
    expectCleanFinish();
}

TEST_F(Flow, TvseekDialogScreenInMonochrome) {
    pc::fake::setVideoMode(7, 80);
    key(keyEsc);
    EXPECT_EQ(run(tvseekProgram, {}), 0);
    ASSERT_EQ(atKeys.size(), 1u);
    const Snapshot& s = atKeys[0];
    const std::string title = " Tovik Finder ";
    EXPECT_EQ(s.rows[2], frameLine(0xDA, 0xBF, horizontal(32) + title + horizontal(32)));
    EXPECT_EQ(s.rows[3], "\xB3 Find: " + std::string(71, ' ') + "\xB3");
    EXPECT_EQ(s.rows[5], "\xB3 Path: " + std::string(71, ' ') + "\xB3");
    EXPECT_EQ(s.rows[7], "\xB3 Mode:  " + std::string(70, ' ') + "\xB3") << "no option word: one blank";
    EXPECT_EQ(s.rows[8], frameLine(0xC0, 0xD9, horizontal(32) + " Esc to quit " + horizontal(33)));
    EXPECT_EQ(s.attr(1, 3), 0x07) << "tvseek's windows follow the screen's normal colour";
    EXPECT_EQ(s.attr(9, 8), 0x0F);

    const pc::fake::ConsoleWrite* banner = bannerWrite(tvseekProgram);
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->column + 1, 10);
    EXPECT_EQ(banner->row + 1, 10);
    expectCleanFinish();
}

TEST_F(Flow, TvreplReviewEditsTheAcceptedFiles) {
    grepFinds({"a.txt", "$Q.TXT", "my dir/b c.txt", "d.txt"});
    std::string macroAtCompile;
    pc::fake::scriptResult(
        "qmac", 0, [&](const pc::fake::RecordedCommand& c) { macroAtCompile = readFile(c.words.at(1)); });
    type("old\r");
    type("new\r");
    key(keyEnter);    // the path from the command line
    key(keyEnter);    // the mode from the command line
    type("x");        // ignored at the prompt
    key(256 + 0x48);  // Up: ignored too
    type("Y");
    type("y");  // $Q.TXT: a user's file of that name
    type("n");
    pc::fake::pushKey(0, 0x59);  // Shift+F6: its scan code is 'Y'
    EXPECT_EQ(run(tvreplProgram, {"-wi", "*.txt"}), 0);

    EXPECT_EQ(editedFiles(), (std::vector<std::string>{"a.txt", "$Q.TXT", "d.txt"}));
    const auto& commands = pc::fake::commands();
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(commands[0].words, (std::vector<std::string>{"-wil", "old", "*.txt"}));
    EXPECT_EQ(macroAtCompile, "@0  MacroBegin FindReplace \"old\" Return \"new\" Return \"wi\" Return");

    // The review window at the first prompt: dialog hidden, file name centred.
    ASSERT_GE(atKeys.size(), 11u);
    const Snapshot& review = atKeys[10];  // after 4 + 4 + 1 + 1 dialog keys
    // The job's size in the top frame line, the key of all the rest in the bottom one.
    EXPECT_EQ(review.rows[4], std::string(5, ' ') +
                                  frameLine(0xDA, 0xBF, horizontal(29) + " 1 of 4 " + horizontal(29)) +
                                  std::string(7, ' '));
    EXPECT_EQ(review.rows[8],
              std::string(5, ' ') +
                  frameLine(0xC0, 0xD9, horizontal(24) + " A: all the rest " + horizontal(25)) +
                  std::string(7, ' '));
    EXPECT_EQ(review.attr(32, 9), 0x1B) << "A highlighted";
    EXPECT_EQ(review.attr(33, 9), 0x17);
    EXPECT_EQ(review.text(6, 6, 68), "\xB3" + std::string(30, ' ') + "a.txt" + std::string(31, ' ') + "\xB3");
    EXPECT_EQ(review.text(24, 8, 31), "Edit it? Y/N,   Esc to Quit All");
    EXPECT_EQ(review.attr(33, 8), 0x1B) << "Y highlighted";
    EXPECT_EQ(review.attr(34, 8), 0x17);
    EXPECT_EQ(review.attr(40, 8), 0x1B) << "E of Esc highlighted";
    EXPECT_EQ(review.rows[2], std::string(80, ' ')) << "the dialog is hidden";
    EXPECT_FALSE(review.cursorVisible);

    const pc::fake::ConsoleWrite* banner = bannerWrite(tvreplProgram);
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->row + 1, 1) << "after a Yes the banner goes to the top";
    expectCleanFinish();
}

// Files named as the temporary files once were are a user's files and are
// offered; the run's own files, listed when the private folder lies in the
// searched tree, never are, whatever name reaches them.
TEST_F(Flow, OnlyTheRunsOwnFilesAreNeverOffered) {
    const char* const names[] = {"$q.txt", "$Q.TXT", "sub/$grep.lst", "$q.mac"};
    std::filesystem::create_directory("sub");
    for (const char* name : names) writeFile(name, "old\n");
    bool linked = false;
    pc::fake::scriptResult("grep", 0, [&linked](const pc::fake::RecordedCommand& c) {
        linked = support::makeFileLink(c.outputFile, "link-to-list");
        writeFile(c.outputFile, "File " + c.outputFile + ":\r\nFile $q.txt:\r\nFile " + c.errorFile +
                                    ":\r\nFile $Q.TXT:\r\nFile link-to-list:\r\nFile sub/$grep.lst:\r\n" +
                                    "File $q.mac:\r\n");
    });
    type("old\r\r\r\r");
    type("nnnn");
    EXPECT_EQ(run(tvreplProgram, {"*"}), 0);
    EXPECT_TRUE(linked || !support::symbolicLinksSupported());
    std::vector<std::string> offered;
    for (const Snapshot& s : atKeys)
        if (s.text(24, 8, 8) == "Edit it?") offered.push_back(s.text(6, 6, 68));
    ASSERT_EQ(offered.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NE(offered[i].find(std::string(" ") + names[i] + " "), std::string::npos) << offered[i];
    // The user's files are left as they were; the run's own are gone.
    for (const char* name : names) EXPECT_EQ(readFile(name), "old\n") << name;
    EXPECT_FALSE(std::filesystem::exists(pc::fake::tempFolder()));
}

// A search of more than a second shows on its line how many files it has
// searched, as the search counts them into the file it is given; a quick
// one shows the plain line.
struct SearchCountCase {
    const char* name;
    uint32_t runTime;   // hundredths
    const char* count;  // what the search writes
    const char* shown;  // the line once the count shows; null: never
};
const SearchCountCase searchCountCases[] = {
    {"quick", 90, "12345\n", nullptr},
    {"millions", 300, "1234567\n", "Searching...... 1,234,567 files"},
    {"hundreds", 200, "999\n", "Searching...... 999 files"},
    {"one", 200, "1\n", "Searching...... 1 file"},
    {"unfinished", 200, "12", nullptr},  // not yet a whole number
};
class SearchCount : public Flow, public ::testing::WithParamInterface<SearchCountCase> {};

TEST_P(SearchCount, ALongSearchShowsItsCountOfFiles) {
    const SearchCountCase& c = GetParam();
    pc::fake::scriptResult("grep", 0, [&](const pc::fake::RecordedCommand& command) {
        ASSERT_EQ(command.environment.size(), 1u);
        ASSERT_EQ(command.environment[0].rfind("TVREPL_PROGRESS=", 0), 0u);
        std::string progress = command.environment[0].substr(16);
        EXPECT_EQ(readFile(progress), "") << "made empty before the search";
        writeFile(progress, c.count);
        writeFile(command.outputFile, "");
    });
    pc::fake::scriptRunTime("grep", c.runTime);
    type("old\r\r\r\r");
    atPauses.clear();
    EXPECT_EQ(run(tvreplProgram, {"*"}), 0);
    // The Searching line's row at each tenth of a second of the search
    // (the fake keeps console text off the screen: only the count is there).
    ASSERT_GE(atPauses.size(), c.runTime / 10);
    for (size_t i = 0; i < c.runTime / 10; ++i) {
        const std::string& row = atPauses[i].rows[12];
        // Checked after each tenth: the one after the first second (110) shows it.
        if (c.shown && i >= 11)
            EXPECT_EQ(row, c.shown + std::string(80 - std::strlen(c.shown), ' ')) << i;
        else
            EXPECT_EQ(row.find("file"), std::string::npos) << i << ": " << row;
    }
}
INSTANTIATE_TEST_SUITE_P(Rows, SearchCount, ::testing::ValuesIn(searchCountCases), support::RowName{});

struct ReviewCase {
    const char* name;
    std::vector<int> answers;
    std::vector<std::string> edited;
    int bannerColumn, bannerRow;
};
const ReviewCase reviewCases[] = {
    {"Esc at the first prompt", {keyEsc}, {}, 7, 10},
    {"no to all", {'N', 'n'}, {}, 7, 10},
    {"yes then Esc", {'y', keyEsc}, {"one.txt"}, 7, 10},
    {"no then yes", {'n', 'Y'}, {"two.txt"}, 1, 1},
};
class Review : public Flow, public ::testing::WithParamInterface<ReviewCase> {};

TEST_P(Review, ReviewAnswersAndBannerPlaces) {
    const ReviewCase& c = GetParam();
    grepFinds({"one.txt", "two.txt"});
    type("word\r\r\r\r");
    for (int answer : c.answers) key(answer);
    EXPECT_EQ(run(tvreplProgram, {"*.txt"}), 0);
    EXPECT_EQ(editedFiles(), c.edited);
    EXPECT_EQ(pc::fake::keysLeft(), 0u);
    const pc::fake::ConsoleWrite* banner = bannerWrite(tvreplProgram);
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->column + 1, c.bannerColumn);
    EXPECT_EQ(banner->row + 1, c.bannerRow);
    expectCleanFinish();
}
INSTANTIATE_TEST_SUITE_P(Rows, Review, ::testing::ValuesIn(reviewCases), support::RowName{});

// Each failure shows its message on the newest window's prompt line, centred
// in that window, and the run still finishes with status 0.
struct FailureCase {
    const char* name;
    std::function<void(Flow&)> arrange;
    int messageColumn, messageRow;  // where the message starts on the screen
    int bannerColumn, bannerRow;
};
const FailureCase failureCases[] = {
    // clang-format off
    {"Problem running Borland's Grep.com", [](Flow& f) { f.grepFinds({"a.txt"}, 1); }, 23, 10, 7, 12},
    {"No Matches Found", [](Flow& f) { f.grepFinds({"$q.txt", "gone.txt"}, 0, false); }, 32, 10, 7, 12},
    // clang-format on
    {"Couldn't run Qmac.exe",
     [](Flow& f) {
         f.grepFinds({"a.txt"});
         pc::fake::scriptResult("qmac", 1);
     },
     29, 10, 7, 12},
    {"Couldn't run QEdit.exe",
     [](Flow& f) {
         f.grepFinds({"a.txt"});
         pc::fake::scriptResult("q", 1);
         f.type("y");
     },
     28, 8, 1, 1},
};
class Failure : public Flow, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(Failure, FailuresShowTheirMessage) {
    const FailureCase& c = GetParam();
    atPauses.clear();
    type("text\r\r\r\r");
    c.arrange(*this);
    EXPECT_EQ(run(tvreplProgram, {"*.txt"}), 0);
    bool shown = false;
    for (const Snapshot& s : atPauses) {
        size_t n = std::strlen(c.name);
        if (s.text(c.messageColumn, c.messageRow, n) == c.name &&
            s.attr(c.messageColumn, c.messageRow) == 0x4F)
            shown = true;
    }
    EXPECT_TRUE(shown);
    const pc::fake::ConsoleWrite* banner = bannerWrite(tvreplProgram);
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->column + 1, c.bannerColumn);
    EXPECT_EQ(banner->row + 1, c.bannerRow);
    expectCleanFinish();
}
INSTANTIATE_TEST_SUITE_P(Rows, Failure, ::testing::ValuesIn(failureCases), support::RowName{});

TEST_F(Flow, AMissingToolIsReportedWithTheDoubleBeep) {
    pc::fake::reset();
    std::memset(&screenState, 0, sizeof screenState);
    pc::fake::onIdle([this] { atPauses.push_back(snapshot()); });
    pc::fake::addProgram("grep.com");
    pc::fake::addProgram("qmac.exe");
    EXPECT_EQ(run(tvseekProgram, {}), 0);
    const char* message = "Couldn't find Q.exe, Please put it in the computer's path.";
    bool shown = false;
    for (const Snapshot& s : atPauses)
        if (s.text(11, 8, std::strlen(message)) == message) shown = true;
    EXPECT_TRUE(shown);
    // Two tones of divisor 1193181 / 1000 = 1193 (04A9h).
    int divisorLowWrites = 0;
    for (const auto& w : pc::fake::portWrites())
        if (w.port == 0x42 && w.value == 0xA9) ++divisorLowWrites;
    EXPECT_EQ(divisorLowWrites, 2);
    EXPECT_EQ(bannerWrite(tvseekProgram), nullptr) << "no banner on this path";
    EXPECT_TRUE(pc::fake::commands().empty());
}

TEST_F(Flow, NeedAPathBeforeThePathFieldIsLeftForward) {
    grepFinds({});
    type("abc\r\r");  // Find, Put
    key(keyEnter);    // empty Path: refused
    key(keyDown);     // refused again
    key(keyUp);       // back to Put is allowed
    key(keyEnter);    // Put again
    type("src\r");    // now a path
    key(keyEnter);    // Mode
    EXPECT_EQ(run(tvreplProgram, {}), 0);
    int messages = 0;
    for (const Snapshot& s : atPauses)
        if (s.text(34, 10, 11) == "Need a Path") ++messages;
    EXPECT_EQ(messages, 2);
    ASSERT_FALSE(pc::fake::commands().empty());
    EXPECT_EQ(pc::fake::commands()[0].words, (std::vector<std::string>{"-l", "abc", "src"}));
}

// A blank let into the Mode field never splits the option letters: the
// search and the macro both get them as one word.
TEST_F(Flow, BlanksInTheModeAreDropped) {
    grepFinds({"a.txt"});
    std::string macro;
    pc::fake::scriptResult("qmac", 0,
                           [&](const pc::fake::RecordedCommand& c) { macro = readFile(c.words.at(1)); });
    type("old\rnew\r");
    key(keyEnter);  // the path from the command line
    type("w i\r");  // Mode
    type("Y");
    EXPECT_EQ(run(tvreplProgram, {"*.txt"}), 0);
    ASSERT_FALSE(pc::fake::commands().empty());
    EXPECT_EQ(pc::fake::commands()[0].words, (std::vector<std::string>{"-wil", "old", "*.txt"}));
    EXPECT_EQ(macro, "@0  MacroBegin FindReplace \"old\" Return \"new\" Return \"wi\" Return");
    EXPECT_EQ(editedFiles(), std::vector<std::string>{"a.txt"});
}

// No command budget: a long path never shortens the search text, and the
// Find field keeps what was typed.
TEST_F(Flow, ALongPathKeepsTheWholeSearchText) {
    std::string path = std::string(120, 'p') + " " + std::string(120, 'q');
    std::string text(59, 't');
    std::string macro;
    std::vector<Snapshot> atSearch;
    pc::fake::scriptResult("grep", 0, [&](const pc::fake::RecordedCommand& c) {
        atSearch.push_back(snapshot());
        writeFile(c.outputFile, "File f:\r\n");
    });
    writeFile("f", "t");
    pc::fake::scriptResult("qmac", 0,
                           [&](const pc::fake::RecordedCommand& c) { macro = readFile(c.words.at(1)); });
    type(text + "\r\r");
    key(keyEnter);
    key(keyEnter);
    key(keyEsc);
    EXPECT_EQ(run(tvreplProgram, {"-w", std::string(120, 'p'), std::string(120, 'q')}), 0);
    ASSERT_FALSE(pc::fake::commands().empty());
    EXPECT_EQ(pc::fake::commands()[0].words,
              (std::vector<std::string>{"-wl", text, std::string(120, 'p'), std::string(120, 'q')}));
    EXPECT_NE(macro.find("\"" + text + "\""), std::string::npos);
    ASSERT_EQ(atSearch.size(), 1u);
    EXPECT_EQ(atSearch[0].text(9, 4, 59), text);
    bool searching = false;
    for (const auto& w : pc::fake::consoleWrites())
        if (w.text.find("Searching......") != std::string::npos && w.row == 12 && w.column == 0)
            searching = true;
    EXPECT_TRUE(searching) << "Searching...... at column 1, row 13";
    expectCleanFinish();
}

// The Path field holds all that the command line may give, whether it is
// left forward or never visited.
struct PathVisitCase {
    const char* name;
    bool visitPath;
};
const PathVisitCase pathVisitCases[] = {{"path field left forward", true},
                                        {"path field never visited", false}};
class PathVisit : public Flow, public ::testing::WithParamInterface<PathVisitCase> {};

TEST_P(PathVisit, ACommandLinePathSurvivesTheDialogWhole) {
    std::string path(250, 'p');
    const bool visitPath = GetParam().visitPath;
    grepFinds({});
    type("x");
    if (visitPath) {
        type("\r\r");
        key(keyEnter);
    } else {
        key(keyShiftTab);  // Find -> Mode
    }
    key(keyEnter);
    EXPECT_EQ(run(tvreplProgram, {path}), 0);
    ASSERT_FALSE(pc::fake::commands().empty());
    EXPECT_EQ(pc::fake::commands()[0].words, (std::vector<std::string>{"-l", "x", path}));
}
INSTANTIATE_TEST_SUITE_P(Rows, PathVisit, ::testing::ValuesIn(pathVisitCases), support::RowName{});

// The Path field shows the command line's patterns in its quoting, quotes
// at either end kept, and the search gets exactly those patterns.
struct QuotedCase {
    const char* name;
    std::vector<std::string> words;
    std::string field;
    std::vector<std::string> patterns;
};
const QuotedCase quotedCases[] = {
    {"blank", {"my notes.txt"}, "\"my notes.txt\"", {"my notes.txt"}},
    {"quoted", {"\"my notes.txt\"", "b.txt"}, "\"my notes.txt\" b.txt", {"my notes.txt", "b.txt"}},
    {"quote inside", {"a\"b c"}, "a\"b c\"", {"ab c"}},
    {"two words", {"*.c", "x y"}, "*.c \"x y\"", {"*.c", "x y"}},
    {"leading backslash", {"\\DOCS\\Letter.txt"}, "DOCS\\Letter.txt", {"DOCS\\Letter.txt"}},
};
class QuotedPatterns : public Flow, public ::testing::WithParamInterface<QuotedCase> {};

TEST_P(QuotedPatterns, QuotedPatternsFromTheCommandLineKeepTheirQuotes) {
    const QuotedCase& c = GetParam();
    grepFinds({});
    type("x");
    key(keyShiftTab);  // Find -> Mode
    key(keyEnter);
    const size_t before = atKeys.size();
    EXPECT_EQ(run(tvreplProgram, c.words), 0);
    ASSERT_GT(atKeys.size(), before);
    EXPECT_EQ(atKeys[before].rows[7],
              "\xB3 Path: " + c.field + std::string(71 - c.field.size(), ' ') + "\xB3");
    ASSERT_FALSE(pc::fake::commands().empty());
    std::vector<std::string> words{"-l", "x"};
    words.insert(words.end(), c.patterns.begin(), c.patterns.end());
    EXPECT_EQ(pc::fake::commands()[0].words, words);
}
INSTANTIATE_TEST_SUITE_P(Rows, QuotedPatterns, ::testing::ValuesIn(quotedCases), support::RowName{});

// Esc or Ctrl+C while the search runs: its list goes, and the dialog comes
// back with every field as it was and the cursor in the Find field.
TEST_F(Flow, AStoppedSearchBringsTheDialogBack) {
    type("old\rnew\r");
    key(keyEnter);  // path from the command line
    type("w\r");    // Mode
    std::string firstList;
    size_t keyReadsAtStop = 0;
    pc::fake::scriptResult("grep", pc::commandCancelled, [&](const pc::fake::RecordedCommand& c) {
        firstList = c.outputFile;
        writeFile(c.outputFile, "File partial.txt:\r\n");
        keyReadsAtStop = atKeys.size() + 1;  // the next key read is the dialog's
        grepFinds({"a.txt"});
    });
    type("\r\r\r\r");  // every field kept
    key(keyEsc);       // at the review prompt
    EXPECT_EQ(run(tvreplProgram, {"*.txt"}), 0);

    std::vector<const pc::fake::RecordedCommand*> searches;
    for (const auto& c : pc::fake::commands())
        if (c.program == "grep") searches.push_back(&c);
    ASSERT_EQ(searches.size(), 2u);
    EXPECT_TRUE(searches[0]->stoppable);
    EXPECT_EQ(searches[0]->words, searches[1]->words);
    EXPECT_EQ(searches[1]->words, (std::vector<std::string>{"-wl", "old", "*.txt"}));

    ASSERT_GT(keyReadsAtStop, 0u);
    ASSERT_GE(atKeys.size(), keyReadsAtStop);
    const Snapshot& back = atKeys[keyReadsAtStop - 1];
    EXPECT_EQ(back.text(9, 4, 3), "old");
    EXPECT_EQ(back.text(9, 6, 3), "new");
    EXPECT_EQ(back.text(9, 8, 5), "*.txt");
    EXPECT_EQ(back.text(9, 10, 1), "w");
    EXPECT_EQ(back.cursorRow, 4);
    EXPECT_EQ(back.cursorColumn, 9) << "in the Find field";
    EXPECT_TRUE(back.cursorVisible);
    EXPECT_EQ(back.rows[12], std::string(80, ' ')) << "Searching...... is gone";
    EXPECT_FALSE(firstList.empty());
    EXPECT_FALSE(std::filesystem::exists(firstList)) << "the stopped search's list is erased";
    EXPECT_EQ(editedFiles(), std::vector<std::string>{});
    EXPECT_EQ(pc::fake::keysLeft(), 0u);
    expectCleanFinish();
}

// At the review a name is offered only while it is still a file the search
// could have listed; lines end in CR LF or LF and may be long.
TEST_F(Flow, TheReviewOffersOnlyNamesThatAreStillFiles) {
    namespace fs = std::filesystem;
    std::string deep;
    for (int i = 0; i < 5; ++i) deep += std::string(100, static_cast<char>('a' + i)) + "/";
    fs::create_directories(deep);
    std::string longName = deep + "long.txt";  // a list line of more than 500 bytes
    writeFile(longName, "t");
    writeFile("ok.txt", "t");
    writeFile("lf.txt", "t");
    writeFile("real.txt", "t");
    writeFile("outside.txt", "t");
    // The pattern names it: the search follows it.
    if (!support::makeFileLink("real.txt", "named.txt")) GTEST_SKIP() << "no symbolic links here";
    ASSERT_TRUE(support::makeFileLink("outside.txt", "swapped.txt"));  // a link the search did not follow
    ASSERT_TRUE(support::makeSpecialFile("fifo.txt"));
    fs::create_directory("dir.txt");
    pc::fake::scriptResult("grep", 0, [&](const pc::fake::RecordedCommand& c) {
        writeFile(c.outputFile,
                  "File gone.txt:\r\nFile fifo.txt:\r\nFile swapped.txt:\r\nFile dir.txt:\r\n"
                  "File :\r\nFile ok.txt:\r\nFile lf.txt:\nFile named.txt:\r\nFile " +
                      longName + ":\r\n");
    });
    type("t\r\r\r\r");
    type("yyyy");
    EXPECT_EQ(run(tvreplProgram, {"*.txt", "named.txt"}), 0);
    EXPECT_EQ(editedFiles(), (std::vector<std::string>{"ok.txt", "lf.txt", "named.txt", longName}));
    EXPECT_EQ(pc::fake::keysLeft(), 0u);
    expectCleanFinish();
}

// ---- The job: its size, all the rest in one key, the summary ----

// q.exe as the report file sees it: each run appends its one line, and does
// to the file what that line says.
struct EditorScript {
    std::string confirm;  // TVREPL_CONFIRM during the run
    bool onTerminal, keepsScreen;
    std::string file;
    Snapshot screen;  // while it runs
};

class Job : public Flow {
public:
    // `outcome(file, all)` gives the report line and does to the file what a
    // real q.exe or editor would.
    void scriptEditor(std::function<std::string(const std::string&, bool)> outcome) {
        pc::fake::scriptResult("q", 0, [this, outcome](const pc::fake::RecordedCommand& c) {
            const char* confirm = pc::getEnvironment("TVREPL_CONFIRM");
            runs.push_back({confirm ? confirm : "", c.onTerminal, c.keepsScreen, c.words.at(0), snapshot()});
            std::string line = outcome(c.words.at(0), confirm && std::string(confirm) == "all");
            const char* report = pc::getEnvironment("TVREPL_REPORT");
            if (report && !line.empty() && std::filesystem::is_regular_file(report))
                writeFile(report, readFile(report) + line + "\n");
        });
    }
    // Every occurrence of "old" replaced, as q.exe does with TVREPL_CONFIRM=all.
    static std::string replaceAll(const std::string& file) {
        std::string text = readFile(file);
        int n = 0;
        for (size_t at = text.find("old"); at != std::string::npos; at = text.find("old", at + 3), ++n)
            text.replace(at, 3, "new");
        writeFile(file, text);
        return "replaced " + std::to_string(n);
    }
    // The title in the top frame line of the review window.
    static std::string countShown(const Snapshot& s) {
        std::string top = s.text(7, 5, 66);
        top.erase(std::remove(top.begin(), top.end(), '\xC4'), top.end());
        return top;
    }

    std::vector<EditorScript> runs;
};

// Y for two files, then A and Y: every later file replaced by q.exe without
// asking and without the terminal, a skipped name on the way; the summary
// counts both kinds of change.
TEST_F(Job, AllTheRestReplacesEveryLaterFile) {
    std::vector<std::string> names = {"f1", "f2", "gone", "f3", "f4", "ro"};
    grepFinds(names);
    for (const std::string& n : names) writeFile(n, "old old\n");
    std::filesystem::remove("gone");
    scriptEditor([](const std::string& file, bool all) -> std::string {
        if (file == "ro") return "refused read-only";
        if (all) return replaceAll(file);
        writeFile(file, "edited\n");  // the editor did it: no count
        return "editor";
    });
    type("old\rnew\r\r\r");
    type("yY");
    type("A");  // the second ask, cancelled by any key but Y: the prompt comes back
    type("x");
    type("aY");
    EXPECT_EQ(run(tvreplProgram, {"*"}), 0);
    EXPECT_EQ(pc::fake::keysLeft(), 0u);

    ASSERT_EQ(runs.size(), 5u);
    for (int i : {0, 1}) {
        EXPECT_TRUE(runs[i].onTerminal && runs[i].confirm.empty()) << runs[i].file;
    }
    for (int i : {2, 3, 4}) {
        EXPECT_EQ(runs[i].confirm, "all") << runs[i].file;
        EXPECT_TRUE(runs[i].keepsScreen && !runs[i].onTerminal) << runs[i].file;
    }
    EXPECT_EQ(readFile("f1"), "edited\n");
    EXPECT_EQ(readFile("f3"), "new new\n");
    EXPECT_EQ(readFile("f4"), "new new\n");
    EXPECT_EQ(readFile("ro"), "old old\n");
    EXPECT_EQ(pc::fake::laterReports(),
              "tvrepl: 4 files changed, 4 occurrences replaced in 2 of them\n"
              "tvrepl: 1 skipped: gone since the search\n"
              "tvrepl: 1 refused: read-only\n"
              "f1\nf2\nf3\nf4\n");

    // The question on the prompt line: this file and every later one, the
    // skipped name already taken off.
    ASSERT_GE(atKeys.size(), 16u);
    EXPECT_EQ(atKeys[13].text(21, 8, 37), "Replace in all 3 remaining files? Y/N");
    EXPECT_EQ(atKeys[13].attr(21, 8), 0x4F);
    // After the cancel the prompt is back as it was.
    EXPECT_EQ(atKeys[14].rows[7], atKeys[12].rows[7]);
    EXPECT_EQ(atKeys[14].text(24, 8, 31), "Edit it? Y/N,   Esc to Quit All");
    // Each file of the batch is shown as it goes, counted on.
    EXPECT_EQ(countShown(runs[2].screen), " 3 of 5 ");
    EXPECT_EQ(countShown(runs[3].screen), " 4 of 5 ");
    EXPECT_NE(runs[3].screen.rows[7].find("Replacing in all the rest,   Esc to stop"), std::string::npos);
    EXPECT_NE(runs[3].screen.rows[5].find(" f4 "), std::string::npos);
    expectCleanFinish();
}

// A then anything but Y writes nothing; Esc ends the review with no summary.
struct AnswerCase {
    const char* name;
    const char* answer;
};
const AnswerCase cancelAnswers[] = {{"N", "N"}, {"n", "n"}, {"Esc", "\x1b"}};
class AllTheRestCancelled : public Job, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(AllTheRestCancelled, AllTheRestCancelledChangesNothing) {
    const char* answer = GetParam().answer;
    grepFinds({"f1", "f2"});
    scriptEditor([](const std::string& file, bool) { return replaceAll(file); });
    writeFile("f1", "old\n");
    writeFile("f2", "old\n");
    type("old\rnew\r\r\r");
    type(std::string("A") + answer);
    key(keyEsc);
    EXPECT_EQ(run(tvreplProgram, {"*"}), 0);
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(readFile("f1"), "old\n");
    EXPECT_EQ(pc::fake::laterReports(), "") << "nothing changed, nothing refused";
    expectCleanFinish();
}
INSTANTIATE_TEST_SUITE_P(Rows, AllTheRestCancelled, ::testing::ValuesIn(cancelAnswers), support::RowName{});

// Esc typed while a file of the batch is replaced: that file is finished,
// no later one is begun, and the summary says how many were not reached.
TEST_F(Job, EscStopsAllTheRestAfterTheCurrentFile) {
    grepFinds({"f1", "f2", "f3", "f4"});
    for (const char* n : {"f1", "f2", "f3", "f4"}) writeFile(n, "old\n");
    scriptEditor([this](const std::string& file, bool) {
        if (file == "f2") {
            type("z");  // typed meanwhile, dropped
            key(keyEsc);
        }
        return replaceAll(file);
    });
    type("old\rnew\r\r\r");
    type("AY");
    EXPECT_EQ(run(tvreplProgram, {"*"}), 0);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(readFile("f3"), "old\n");
    EXPECT_EQ(pc::fake::laterReports(),
              "tvrepl: 2 files changed, 2 occurrences replaced\n"
              "tvrepl: 2 not reached: stopped with Esc\n"
              "f1\nf2\n");
    EXPECT_EQ(pc::fake::keysLeft(), 0u);
    expectCleanFinish();
}

// Esc at the prompt: the files after it are not reached, and the summary
// says so beside what was changed.
TEST_F(Job, EscAtThePromptLeavesTheRestUnreached) {
    grepFinds({"f1", "f2", "f3"});
    writeFile("f1", "old\n");
    scriptEditor([](const std::string& file, bool) { return replaceAll(file); });
    type("old\rnew\r\r\ry");
    key(keyEsc);
    EXPECT_EQ(run(tvreplProgram, {"*"}), 0);
    EXPECT_EQ(pc::fake::laterReports(),
              "tvrepl: 1 file changed, 1 occurrence replaced\n"
              "tvrepl: 1 not reached: stopped with Esc\n"
              "f1\n");
    expectCleanFinish();
}

// The count on the review window: the total from the list, less every name
// skipped at the offer, never past it; in both programs.
struct ProgramCase {
    const char* name;
    const Program* which;
};
const ProgramCase bothPrograms[] = {{"tvrepl", &tvreplProgram}, {"tvseek", &tvseekProgram}};
class CountOnReview : public Job, public ::testing::WithParamInterface<ProgramCase> {};

TEST_P(CountOnReview, TheCountFollowsSkippedNames) {
    const Program* which = GetParam().which;
    grepFinds({"a", "gone1", "b", "gone2", "fifo", "c"});
    for (const char* gone : {"gone1", "gone2", "fifo"}) std::filesystem::remove(gone);
    ASSERT_TRUE(support::makeSpecialFile("fifo"));
    type(which->hasReplacement ? "t\r\r\r\r" : "t\r\r\r");
    type("nnn");
    EXPECT_EQ(run(*which, {"*"}), 0);
    std::vector<std::string> counts;
    for (const Snapshot& k : atKeys)
        if (k.text(1, 8, 80).find("it? Y/N") != std::string::npos) counts.push_back(countShown(k));
    EXPECT_EQ(counts, (std::vector<std::string>{" 1 of 6 ", " 2 of 5 ", " 3 of 3 "}));
    EXPECT_EQ(pc::fake::laterReports(), "");
}
INSTANTIATE_TEST_SUITE_P(Rows, CountOnReview, ::testing::ValuesIn(bothPrograms), support::RowName{});

// Only the characters A and a start all the rest: F7 (scan code 41h) and
// Ctrl+F4 (61h) are meaningless at the prompt, and tvseek has no such key.
struct AllKeyCase {
    const char* name;
    const Program* which;
    std::function<void(Job&)> keys;
    std::vector<std::string> edited;
};
const AllKeyCase allKeyCases[] = {
    {"tvrepl",
     &tvreplProgram,
     [](Job& j) {
         pc::fake::pushKey(0, 0x41);
         pc::fake::pushKey(0, 0x61);
         j.key(keyEsc);
     },
     {}},
    // tvseek: A is ignored and each Y views the file at hand.
    {"tvseek", &tvseekProgram, [](Job& j) { j.type("AYaY"); }, {"f1:", "f2:"}},
};
class AllKey : public Job, public ::testing::WithParamInterface<AllKeyCase> {};

TEST_P(AllKey, OnlyTheCharacterStartsAllTheRest) {
    const AllKeyCase& c = GetParam();
    grepFinds({"f1", "f2"});
    scriptEditor([](const std::string& file, bool) { return replaceAll(file); });
    type(c.which->hasReplacement ? "old\rnew\r\r\r" : "old\r\r\r");
    c.keys(*this);
    EXPECT_EQ(run(*c.which, {"*"}), 0);
    EXPECT_EQ(pc::fake::keysLeft(), 0u);
    std::vector<std::string> edited;
    for (const EditorScript& r : runs) edited.push_back(r.file + ":" + r.confirm);
    EXPECT_EQ(edited, c.edited);
    for (const Snapshot& k : atKeys) EXPECT_EQ(k.rows[7].find("Replace in"), std::string::npos);
    EXPECT_EQ(pc::fake::laterReports(), "");
}
INSTANTIATE_TEST_SUITE_P(Rows, AllKey, ::testing::ValuesIn(allKeyCases), support::RowName{});

// What each kind of run makes of the summary: q.exe's report where it
// writes one, the file's bytes where the editor did the work.
struct SummaryCase {
    const char* name;
    std::string report;    // q.exe's line
    std::string content;   // the file after the run
    std::string expected;  // the summary
};
const SummaryCase summaryCases[] = {
    {"q.exe replaced", "replaced 3", "new\n", "tvrepl: 1 file changed, 3 occurrences replaced\nf\n"},
    {"replaced, then the editor", "replaced 1 editor", "new!\n",
     "tvrepl: 1 file changed, 1 occurrence replaced\nf\n"},
    {"kept", "kept", "old\n", ""},
    {"the editor changed it", "editor", "new\n", "tvrepl: 1 file changed\nf\n"},
    {"the editor wrote the same bytes", "editor", "old\n", ""},
    {"no report at all", "", "new\n", "tvrepl: 1 file changed\nf\n"},
    {"changed on disk", "refused changed-on-disk", "old\n",
     "tvrepl: 0 files changed\ntvrepl: 1 refused: changed on disk\n"},
    {"a reason of its own", "refused cosmic-rays", "old\n",
     "tvrepl: 0 files changed\ntvrepl: 1 refused: for another reason\n"},
};
class Summary : public Job, public ::testing::WithParamInterface<SummaryCase> {};

TEST_P(Summary, TheSummaryTellsWhatEachRunDid) {
    const SummaryCase& c = GetParam();
    grepFinds({"f"});
    writeFile("f", "old\n");
    std::string report = c.report, content = c.content;
    scriptEditor([report, content](const std::string& file, bool) {
        writeFile(file, content);
        return report;
    });
    type("old\rnew\r\r\ry");
    EXPECT_EQ(run(tvreplProgram, {"*"}), 0);
    EXPECT_EQ(pc::fake::laterReports(), c.expected);
    expectCleanFinish();
}
INSTANTIATE_TEST_SUITE_P(Rows, Summary, ::testing::ValuesIn(summaryCases), support::RowName{});

// A changed name is shown with its control bytes as '?': a name can hold an
// escape sequence that would work on the user's terminal.
TEST_F(Job, ChangedNamesCannotDriveTheTerminal) {
    std::string name =
        "a\x1b]0;x\x07"
        "b";
    grepFinds({name});
    scriptEditor([](const std::string& file, bool) { return replaceAll(file); });
    writeFile(name, "old\n");
    type("old\rnew\r\r\ry");
    EXPECT_EQ(run(tvreplProgram, {"*"}), 0);
    EXPECT_EQ(pc::fake::laterReports(), "tvrepl: 1 file changed, 1 occurrence replaced\na?]0;x?b\n");
}

}  // namespace
}  // namespace app
