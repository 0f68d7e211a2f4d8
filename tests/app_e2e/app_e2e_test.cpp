// Both programs in an 80 x 25 pseudo-terminal with stand-in companions that
// record how they were called.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_fixture.h"

namespace fs = std::filesystem;
using tvterm::TermSession;

namespace {

using runs::RunFixture;
using runs::waitMs;

class AppEndToEnd : public RunFixture {};

TEST_F(AppEndToEnd, DialogScreensOfBothPrograms) {
    struct {
        const char* program;
        const char* title;
        int modeRow;  // 0-based screen row of the Mode field
        int normal;   // the windows' attribute
    } cases[] = {
        {TVREPL_PROGRAM, " Tovik Find and Replace ", 9, 0x17},
        {TVSEEK_PROGRAM, " Tovik Finder ", 7, 0x17},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        auto session = start(c.program, {"-WI", "*.TXT"});
        ASSERT_TRUE(session);
        ASSERT_TRUE(session->waitForText(c.title, waitMs)) << session->dump();
        ASSERT_TRUE(session->waitForText("Mode: wi", waitMs)) << session->dump();
        std::string top = session->rowText(2);
        EXPECT_EQ(top.substr(0, 3), "\u250C") << "a single frame";
        EXPECT_NE(top.find(std::string("\u2500") + c.title + "\u2500"), std::string::npos);
        EXPECT_NE(session->rowText(3).find("\u2502 Find: "), std::string::npos);
        EXPECT_NE(session->find("Path: *.TXT"), std::nullopt);
        EXPECT_EQ(tvterm::pcAttribute(session->cell(2, 0)), c.normal);
        EXPECT_EQ(tvterm::pcAttribute(session->cell(3, 2)), c.normal) << "label";
        EXPECT_EQ(tvterm::pcAttribute(session->cell(c.modeRow, 8)), 0x1B) << "value";
        EXPECT_EQ(tvterm::pcAttribute(session->cell(0, 0)), 0x07);
        EXPECT_EQ(session->cursorRow(), 3);
        EXPECT_EQ(session->cursorCol(), 8);
        EXPECT_TRUE(session->altScreen());
        session->send(tvterm::keys::esc);
        expectCleanEnd(*session);
        EXPECT_TRUE(callsOf("grep.com").empty());
    }
}

TEST_F(AppEndToEnd, HostileTextsReachTheCompanionsAsOneWord) {
    const std::string text = "\"a'b\" $(touch pwned) `touch pwned2`; | > out % \\x";
    grepList({"my file.txt", "-dash.txt", "b.txt", "caf\xC3\xA9.txt"});
    auto session = start(TVREPL_PROGRAM, {"-WI", "*.TXT", "SUB/*.C"});
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->waitForText("Find:", waitMs));
    session->send(text + "\r");
    session->send("new $(x)\r");
    session->send("\r\r");  // path and mode from the command line
    ASSERT_TRUE(session->waitForText("my file.txt", waitMs)) << session->dump();
    EXPECT_NE(session->find("Edit it? Y/N,   Esc to Quit All"), std::nullopt);
    session->send("y");
    ASSERT_TRUE(session->waitForText("-dash.txt", waitMs)) << session->dump();
    session->send("Y");
    ASSERT_TRUE(session->waitForText("b.txt", waitMs)) << session->dump();
    session->send("n");
    // A UTF-8 name is shown as itself, and reaches the editor as its bytes.
    ASSERT_TRUE(session->waitForText("caf\xC3\xA9.txt", waitMs)) << session->dump();
    session->send("y");
    expectCleanEnd(*session);

    auto grep = callsOf("grep.com");
    ASSERT_EQ(grep.size(), 1u) << log();
    EXPECT_EQ(grep[0], (std::vector<std::string>{"-wil", text, "*.TXT", "SUB/*.C"}));
    EXPECT_NE(log().find("cwd:" + work.string()), std::string::npos);
    EXPECT_NE(log().find("macro:@0  MacroBegin FindReplace \"" + text +
                         "\" Return \"new $(x)\" Return \"wi\" Return\n"),
              std::string::npos)
        << log();
    // The temporary files are in a private folder, not the user's.
    const std::string temp = tempDir().string();
    ASSERT_FALSE(temp.empty());
    EXPECT_NE(temp.rfind(work.string(), 0), 0u);
    auto qmac = callsOf("qmac.exe");
    ASSERT_EQ(qmac.size(), 1u);
    EXPECT_EQ(qmac[0], (std::vector<std::string>{temp + "/$q.mac", temp + "/$q.txt", "/b", "/a-"}));
    auto editor = callsOf("q.exe");
    ASSERT_EQ(editor.size(), 3u);
    const std::string macro = "-e" + temp + "/$q.mac";
    EXPECT_EQ(editor[0], (std::vector<std::string>{"my file.txt", macro}));
    EXPECT_EQ(editor[1], (std::vector<std::string>{"-dash.txt", macro}));
    EXPECT_EQ(editor[2], (std::vector<std::string>{"caf\xC3\xA9.txt", macro}));
    for (const char* planted : {"pwned", "pwned2", "out"}) EXPECT_FALSE(fs::exists(work / planted));
}

TEST_F(AppEndToEnd, ReviewAnswers) {
    grepList({"f1", "f2", "f3", "f4", "f5", "f6", "f7"});
    auto session = start(TVSEEK_PROGRAM, {"*"});
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->waitForText("Find:", waitMs));
    session->send("word\r\r\r");
    struct {
        const char* shown;
        std::string keys;
    } steps[] = {
        // clang-format off
        {"f1", "x\x1b[AY"},      // a letter and an arrow are ignored
        {"f2", "y"},
        {"f3", "N"},
        {"f4", "n"},
        {"f5", "\x1b[17;2~"},    // Shift+F6: scan code 59h, 'Y'
        {"f6", "\x1b"},          // Esc: quit all
        // clang-format on
    };
    for (const auto& step : steps) {
        ASSERT_TRUE(session->waitFor(
            [&](const TermSession& s) {
                auto at = s.find(std::string(" ") + step.shown + " ");
                return at && at->first == 5 && s.contains("View it?");
            },
            waitMs))
            << step.shown << session->dump();
        session->sendAfter(50, step.keys);
    }
    expectCleanEnd(*session);
    std::vector<std::string> edited;
    for (const auto& call : callsOf("q.exe")) edited.push_back(call.at(0));
    EXPECT_EQ(edited, (std::vector<std::string>{"f1", "f2", "f5"}));
    ASSERT_EQ(callsOf("grep.com").size(), 1u);
    EXPECT_EQ(callsOf("grep.com")[0], (std::vector<std::string>{"-l", "word", "*"}));
}

// Every failure shows its message and the run still ends with status 0.
TEST_F(AppEndToEnd, FailuresShowTheirMessageAndEndWithZero) {
    struct {
        const char* message;
        const char* statusFile;
        std::vector<std::string> list;
        std::string review;  // answer at the prompt
    } cases[] = {
        {"Problem running Borland's Grep.com", "grep.com.status", {"a"}, ""},
        {"Couldn't run Qmac.exe", "qmac.exe.status", {"a"}, ""},
        {"Couldn't run QEdit.exe", "q.exe.status", {"a"}, "y"},
        {"No Matches Found", nullptr, {"$q.txt"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        fs::remove(bin / "log");
        for (const char* f : {"grep.com.status", "qmac.exe.status", "q.exe.status"}) fs::remove(bin / f);
        if (c.statusFile) script(c.statusFile, "3");
        grepList(c.list);
        auto session = start(TVREPL_PROGRAM, {"*"});
        ASSERT_TRUE(session);
        ASSERT_TRUE(session->waitForText("Find:", waitMs));
        session->send("text\r\r\r\r");
        if (!c.review.empty()) {
            ASSERT_TRUE(session->waitForText("Edit it?", waitMs)) << session->dump();
            session->send(c.review);
        }
        EXPECT_TRUE(session->waitForText(c.message, waitMs)) << session->dump();
        expectCleanEnd(*session);
    }
}

// A copy of the program far from its install finds only what PATH names.
TEST_F(AppEndToEnd, AMissingToolIsNamed) {
    fs::path copy = root / "tvrepl";
    fs::copy_file(TVREPL_PROGRAM, copy);
    fs::remove(bin / "q.exe");
    auto session = start(copy.c_str(), {});
    ASSERT_TRUE(session);
    EXPECT_TRUE(session->waitForText("Couldn't find Q.exe, Please put it in the computer's path.", waitMs))
        << session->dump();
    expectCleanEnd(*session);
    EXPECT_GE(session->bells(), 1);
    EXPECT_TRUE(callsOf("grep.com").empty());
}

TEST_F(AppEndToEnd, UsageAndVersionLeaveTheTerminalUntouched) {
    struct {
        const char* word;
        const char* text;
    } cases[] = {{"?", "   tvrepl  -searchOptions  searchPath"},
                 {"--help", "searchOptions -> -wid   Word, Ignore Case, subDirectory search"},
                 {"--version", "Tovik Find and Replace Ver 1.0"}};
    for (const auto& c : cases) {
        auto session = start(TVREPL_PROGRAM, {c.word});
        ASSERT_TRUE(session);
        tvterm::ExitStatus status = session->waitExit(waitMs);
        EXPECT_TRUE(status.exited && status.code == 0) << tvterm::describe(status);
        EXPECT_TRUE(session->contains(c.text)) << session->dump();
        EXPECT_EQ(session->rawOutput().find("\x1b[?1049h"), std::string::npos) << "no alternate screen";
    }
}

}  // namespace
