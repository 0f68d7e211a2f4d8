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

#include "tests/support/term_session.h"

namespace fs = std::filesystem;
using tvterm::TermSession;

namespace {

// Each stand-in appends "== <name>", "cwd:<dir>" and one "arg:<word>" line
// per argument to the log; the search program prints its scripted list, the
// compiler logs the macro source. Each exits with its scripted status.
const char* const standInScript = R"(#!/bin/sh
name=$(basename "$0")
{
  printf '== %s\n' "$name"
  printf 'cwd:%s\n' "$PWD"
  for a in "$@"; do printf 'arg:%s\n' "$a"; done
  if [ "$name" = qmac.exe ]; then printf 'macro:'; cat "$2"; printf '\n'; fi
  for f in '$grep.lst' '$q.txt' '$q.mac'; do [ -e "$f" ] && printf 'exists:%s\n' "$f"; done
} >> "$STANDIN_DIR/log"
[ "$name" = grep.com ] && [ -f "$STANDIN_DIR/grep.out" ] && cat "$STANDIN_DIR/grep.out"
[ "$name" = qmac.exe ] && : > "$1"
status=0
[ -f "$STANDIN_DIR/$name.status" ] && status=$(cat "$STANDIN_DIR/$name.status")
exit "$status"
)";

class AppEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tvrepl-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        fs::create_directories(root / "bin");
        fs::create_directories(root / "work");
        for (const char* tool : {"grep.com", "qmac.exe", "q.exe"}) installStandIn(tool);
    }
    void TearDown() override { fs::remove_all(root); }

    void installStandIn(const std::string& name) {
        fs::path path = root / "bin" / name;
        std::ofstream(path) << standInScript;
        fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    }
    void script(const std::string& file, const std::string& content) {
        std::ofstream(root / "bin" / file, std::ios::binary) << content;
    }
    void grepList(const std::vector<std::string>& names) {
        std::string list;
        for (const std::string& n : names) list += "File " + n + ":\r\n";
        script("grep.out", list);
    }
    std::string log() const {
        std::ifstream in(root / "bin" / "log", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The log lines of every run of one stand-in, "arg:" prefixes removed.
    std::vector<std::vector<std::string>> callsOf(const std::string& name) const {
        std::vector<std::vector<std::string>> calls;
        std::istringstream in(log());
        std::string line;
        bool inside = false;
        while (std::getline(in, line)) {
            if (line.rfind("== ", 0) == 0) {
                inside = line == "== " + name;
                if (inside) calls.emplace_back();
            } else if (inside && line.rfind("arg:", 0) == 0) {
                calls.back().push_back(line.substr(4));
            }
        }
        return calls;
    }

    std::unique_ptr<TermSession> start(const char* programPath, std::vector<std::string> args,
                                       tvterm::Environment env = tvterm::defaultEnvironment()) {
        args.insert(args.begin(), programPath);
        env = tvterm::with(env, "PATH=" + (root / "bin").string() + ":/usr/bin:/bin");
        env = tvterm::with(env, "STANDIN_DIR=" + (root / "bin").string());
        tvterm::StartOptions options;
        options.cwd = (root / "work").string();
        std::string error;
        auto session = TermSession::start(args, env, options, &error);
        EXPECT_NE(session, nullptr) << error;
        if (session) before = session->initialTermios();
        return session;
    }

    // The run ends with status 0, the terminal as it was, nothing left behind.
    void expectCleanEnd(TermSession& session) {
        tvterm::ExitStatus status = session.waitExit(10000);
        EXPECT_TRUE(status.exited) << tvterm::describe(status) << session.dump();
        EXPECT_EQ(status.code, 0) << session.dump();
        EXPECT_EQ(tvterm::termiosDifference(before, session.termiosOfSlave()), "");
        EXPECT_FALSE(session.altScreen());
        EXPECT_TRUE(session.cursorVisible());
        for (const char* temp : {"$grep.lst", "$q.txt", "$q.mac"})
            EXPECT_FALSE(fs::exists(root / "work" / temp)) << temp;
    }

    fs::path root;
    termios before{};
};

const int waitMs = 10000;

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
    grepList({"my file.txt", "-dash.txt", "b.txt"});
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
    expectCleanEnd(*session);

    auto grep = callsOf("grep.com");
    ASSERT_EQ(grep.size(), 1u) << log();
    EXPECT_EQ(grep[0], (std::vector<std::string>{"-wil", text, "*.TXT", "SUB/*.C"}));
    EXPECT_NE(log().find("cwd:" + (root / "work").string()), std::string::npos);
    EXPECT_NE(log().find("macro:@0  MacroBegin FindReplace \"" + text + "\" Return \"new $(x)\" Return \"wi\" Return\n"),
              std::string::npos)
        << log();
    auto qmac = callsOf("qmac.exe");
    ASSERT_EQ(qmac.size(), 1u);
    EXPECT_EQ(qmac[0], (std::vector<std::string>{"$q.mac", "$q.txt", "/b", "/a-"}));
    auto editor = callsOf("q.exe");
    ASSERT_EQ(editor.size(), 2u);
    EXPECT_EQ(editor[0], (std::vector<std::string>{"my file.txt", "-e$q.mac"}));
    EXPECT_EQ(editor[1], (std::vector<std::string>{"-dash.txt", "-e$q.mac"}));
    for (const char* planted : {"pwned", "pwned2", "out"}) EXPECT_FALSE(fs::exists(root / "work" / planted));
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
        {"f1", "x\x1b[AY"},      // a letter and an arrow are ignored
        {"f2", "y"},
        {"f3", "N"},
        {"f4", "n"},
        {"f5", "\x1b[17;2~"},    // Shift+F6: scan code 59h, 'Y'
        {"f6", "\x1b"},          // Esc: quit all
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
        fs::remove(root / "bin" / "log");
        for (const char* f : {"grep.com.status", "qmac.exe.status", "q.exe.status"}) fs::remove(root / "bin" / f);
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
    fs::remove(root / "bin" / "q.exe");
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
