// Texts and names that a shell, a command line parser or vim would take for
// something else. They must reach every companion as one argument, byte for
// byte, and vim must take them as literal text.
#include <sys/stat.h>

#include <set>

#include "tests/support/run_fixture.h"

namespace runs {
namespace {

// What the user types (UTF-8 at the terminal) and the code page 437 bytes
// the program holds for it.
struct Typed {
    std::string utf8;
    std::string cp437;
};

Typed hostile(const std::string& ascii, const std::string& utf8Tail, const std::string& cp437Tail) {
    return {ascii + utf8Tail, ascii + cp437Tail};
}

// Shell quoting and expansion, command separators, redirection, DOS
// variables, backslashes, and bytes 80h..FFh (é, ─, ü, and the last byte,
// a no-break space).
const Typed searchText =
    hostile("\"a'b\" $(touch x1) `touch x2`; | > o % \\t ", "é─ü\u00A0", "\x82\xC4\x81\xFF");
const Typed replacement = hostile("&~\\1 %s/q/ | \"r\" $(touch x3) ", "ü", "\x81");

class HostileStandIns : public RunFixture {};

TEST_F(HostileStandIns, TextsAndNamesReachTheCompanionsUnaltered) {
    // Control bytes can only come from the command line; they stay inside
    // their word, as does its case.
    const std::string controlWord = std::string("A\x01") + "B\x7F\x1B$(C);|>D.TXT";
    const std::vector<std::string> names = {"my file.txt", "it's \"q\".txt",        "-dash.txt",
                                            "+5.txt",      "\xC3\xA9 \x80\xFF.txt", "$(touch x4).txt",
                                            "a;b|c>d.txt"};
    grepList(names);
    // The compiler keeps a copy of the source it was given.
    writeFile(bin / "qmac.exe", std::string(standInScript)
                                    .insert(std::string(standInScript).find("status=0"),
                                            "cp \"$2\" \"$STANDIN_DIR/macro.src\"\n"));
    auto session = start(TVREPL_PROGRAM, {"*.TXT", controlWord});
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->waitForText("Find:", waitMs)) << session->dump();
    session->send(searchText.utf8 + "\r");
    session->send(replacement.utf8 + "\r");
    session->send("\r\r");
    for (size_t i = 0; i < names.size(); ++i) {
        ASSERT_TRUE(session->waitFor(
            [&](const TermSession& s) { return s.contains("Edit it?") && callsOf("q.exe").size() == i; },
            waitMs))
            << session->dump();
        session->sendAfter(30, "y");
    }
    expectCleanEnd(*session);

    auto grep = callsOf("grep.com");
    ASSERT_EQ(grep.size(), 1u) << log();
    EXPECT_EQ(grep[0], (std::vector<std::string>{"-l", searchText.cp437, "*.TXT", controlWord}));
    EXPECT_EQ(readFile(bin / "macro.src"), "@0  MacroBegin FindReplace \"" + searchText.cp437 +
                                               "\" Return \"" + replacement.cp437 + "\" Return \"\" Return");
    auto editor = callsOf("q.exe");
    ASSERT_EQ(editor.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(editor[i], (std::vector<std::string>{names[i], "-e" + tempDir().string() + "/$q.mac"}));
    for (const char* planted : {"x1", "x2", "x3", "x4", "o", "d.txt", "r"}) {
        EXPECT_FALSE(fs::exists(work / planted)) << planted;
        EXPECT_FALSE(fs::exists(bin / planted)) << planted;
    }
}

TEST_F(HostileStandIns, TvseekPassesTheSameTextUnaltered) {
    grepList({"-x.txt"});
    writeFile(bin / "qmac.exe", std::string(standInScript)
                                    .insert(std::string(standInScript).find("status=0"),
                                            "cp \"$2\" \"$STANDIN_DIR/macro.src\"\n"));
    auto session = start(TVSEEK_PROGRAM, {"-i", "*"});
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->waitForText("Find:", waitMs)) << session->dump();
    session->send(searchText.utf8 + "\r\r\r");
    ASSERT_TRUE(session->waitForText("View it?", waitMs)) << session->dump();
    session->send("y");
    expectCleanEnd(*session);
    ASSERT_EQ(callsOf("grep.com").size(), 1u);
    EXPECT_EQ(callsOf("grep.com")[0], (std::vector<std::string>{"-il", searchText.cp437, "*"}));
    EXPECT_EQ(readFile(bin / "macro.src"),
              "@0  MacroBegin Find \"" + searchText.cp437 + "\" Return \"i\" Return");
    ASSERT_EQ(callsOf("q.exe").size(), 1u);
    EXPECT_EQ(callsOf("q.exe")[0],
              (std::vector<std::string>{"-x.txt", "-e" + tempDir().string() + "/$q.mac"}));
}

// The real companions and the real vim: every file with an awkward name is
// found, opened and changed exactly where the user said yes.
class HostileVim : public RunFixture {
protected:
    void SetUp() override {
        if (!fs::exists("/usr/bin/vim")) GTEST_SKIP() << "vim is not installed";
        RunFixture::SetUp();
        fs::create_directories(root / "home");
    }
};

TEST_F(HostileVim, ReplacementsAreLiteralAndOnlyWhereConfirmed) {
    const std::vector<std::string> names = {"my file.txt", "it's \"q\".txt", "-dash.txt", "+5.txt",
                                            "\xC3\xA9 name.txt"};
    const std::string before =
        "first " + searchText.utf8 + " end\nsecond " + searchText.utf8 + "\nlast line\n";
    const std::string after =
        "first " + replacement.utf8 + " end\nsecond " + searchText.utf8 + "\nlast line\n";
    for (const std::string& name : names) writeFile(work / name, before);
    writeFile(work / "other.txt", "no match here\n");

    tvterm::Environment env = tvterm::defaultEnvironment();
    env = tvterm::with(env, "PATH=/usr/bin:/bin");
    env = tvterm::with(env, "HOME=" + (root / "home").string());
    env = tvterm::with(env, "VISUAL=vim");
    auto session = start({TVREPL_PROGRAM, "*.txt"}, env);
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->waitForText("Find:", waitMs)) << session->dump();
    session->send(searchText.utf8 + "\r");
    session->send(replacement.utf8 + "\r");
    session->send("\r\r");
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(session->waitForText("Edit it?", waitMs)) << session->dump();
        session->sendAfter(50, "y");
        // Yes to the first occurrence, no to the second.
        for (const char* answer : {"y", "n"}) {
            ASSERT_TRUE(session->waitForText("replace with", waitMs)) << session->dump();
            session->sendAfter(150, answer);
        }
        session->sendAfter(300, "\x1b");
        session->sendAfter(100, ":wq\r");
        ASSERT_TRUE(
            session->waitFor([](const TermSession& s) { return !s.contains("replace with"); }, waitMs));
    }
    expectCleanEnd(*session);
    for (const std::string& name : names) EXPECT_EQ(readFile(work / name), after) << name;
    EXPECT_EQ(readFile(work / "other.txt"), "no match here\n");
    for (const char* planted : {"x1", "x2", "x3", "o", "r"})
        EXPECT_FALSE(fs::exists(work / planted)) << planted;
}

// A search text that looks like option letters is still the text.
TEST_F(RunFixture, SearchTextsLikeOptionsAreSearchedForWithTheRealSearchProgram) {
    writeFile(work / "has-d.txt", "a -d b\n");
    writeFile(work / "has-dashes.txt", "-- x\n");
    writeFile(work / "none.txt", "plain\n");
    const struct {
        const char* text;
        const char* found;
    } cases[] = {{"-d", "has-d.txt"}, {"--", "has-dashes.txt"}, {"-dl", nullptr}};
    tvterm::Environment env = tvterm::with(tvterm::defaultEnvironment(), "PATH=/usr/bin:/bin");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto session = start({TVSEEK_PROGRAM, "*.txt"}, env);
        ASSERT_TRUE(session);
        ASSERT_TRUE(session->waitForText("Find:", waitMs)) << session->dump();
        session->send(std::string(c.text) + "\r\r\r");
        if (c.found) {
            ASSERT_TRUE(session->waitForText("View it?", waitMs)) << session->dump();
            EXPECT_NE(session->rowText(5).find(std::string(" ") + c.found + " "), std::string::npos)
                << session->dump();
            session->send("\x1b");
        } else {
            EXPECT_TRUE(session->waitForText("No Matches Found", waitMs)) << session->dump();
        }
        expectCleanEnd(*session);
    }
}

// Editors other than vim, with the real companions: the file argument each
// gets names the right file and cannot be read as an option or a position.
TEST_F(RunFixture, OtherEditorsGetANameThatOpensTheRightFile) {
    const std::vector<std::string> names = {"my file.txt", "it's \"q\".txt", "-dash.txt", "+5.txt",
                                            "\xC3\xA9 \x80\xFF.txt"};
    for (const std::string& name : names) writeFile(work / name, "the word\n");
    for (const char* tool : {"grep.com", "qmac.exe", "q.exe"}) fs::remove(bin / tool);
    for (const char* editor : {"nano", "emacs", "myedit"}) {
        SCOPED_TRACE(editor);
        fs::remove(bin / "log");
        // The stand-in script records its argv under its own name.
        support::writeExecutable(bin / editor, standInScript);
        tvterm::Environment env = tvterm::with(environment(), std::string("VISUAL=") + editor);
        auto session = start({TVSEEK_PROGRAM, "*.txt"}, env);
        ASSERT_TRUE(session);
        ASSERT_TRUE(session->waitForText("Find:", waitMs)) << session->dump();
        session->send("word\r\r\r");
        for (size_t i = 0; i < names.size(); ++i) {
            ASSERT_TRUE(session->waitFor(
                [&](const TermSession& s) { return s.contains("View it?") && callsOf(editor).size() == i; },
                waitMs))
                << session->dump();
            session->sendAfter(30, "y");
            if (std::string(editor) == "emacs") continue;
            // q.exe's occurrence screen: e opens the editor, q once the
            // screen is back.
            ASSERT_TRUE(session->waitForText("Go to?", waitMs)) << session->dump();
            size_t entries = tvterm::altScreenEntries(*session);
            session->send("e");
            ASSERT_TRUE(session->waitFor(
                [&](const TermSession& s) {
                    return tvterm::altScreenEntries(s) > entries && s.contains("Go to?");
                },
                waitMs))
                << session->dump();
            session->send("q");
        }
        expectCleanEnd(*session);
        auto calls = callsOf(editor);
        ASSERT_EQ(calls.size(), names.size()) << log();
        std::set<std::string> opened;
        for (const auto& argv : calls) {
            ASSERT_FALSE(argv.empty());
            const std::string& file = argv.back();
            EXPECT_TRUE(file[0] != '-' && file[0] != '+') << file;
            for (const std::string& name : names) {
                std::error_code ec;
                if (fs::equivalent(work / file, work / name, ec)) opened.insert(name);
            }
        }
        EXPECT_EQ(opened, std::set<std::string>(names.begin(), names.end())) << log();
    }
}

}  // namespace
}  // namespace runs
