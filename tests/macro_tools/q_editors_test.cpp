// q.exe with the real editors on a pseudo-terminal: each opened at an
// occurrence on a tab-indented, an é and a CJK line, a marker typed where
// the cursor landed and the file saved, so the file shows where that was.
// emacs's own query-replace and vim on a read-only file as well.
#include "terminal_fixture.h"

#include <functional>

namespace macrotest {
namespace {

constexpr int waitMs = 15000;

struct RealEditor {
    const char* name;
    std::string setting;                   // EDITOR
    std::string program;                   // what must be installed
    std::vector<std::string> markAndQuit;  // type Z at the cursor, save, quit
};

const std::vector<std::string> viKeys = {"iZ\x1b", ":wq\r"};

std::vector<RealEditor> realEditors() {
    return {
        {"nano", "nano", "nano", {"Z", "\x13", "\x18"}},
        {"emacs", "emacs -nw -Q", "emacs", {"Z", "\x18\x13", "\x18\x03"}},
        {"micro", "micro", "micro", {"Z", "\x13", "\x11"}},
        {"kakoune", "kak -n", "kak", viKeys},
        {"neovim", "nvim", "nvim", viKeys},
        {"busybox vi", "vi", "busybox", viKeys},
    };
}

struct Line {
    const char* what;
    std::string text;       // holds "old" once
    std::string marked;     // with Z right before the match
    std::string lineStart;  // with Z at the line's first non-blank (busybox vi)
};

const std::vector<Line> lines = {
    {"tabs", "\t\tx = old;", "\t\tx = Zold;", "\t\tZx = old;"},
    {"e acute", "caf\xC3\xA9 old", "caf\xC3\xA9 Zold", "Zcaf\xC3\xA9 old"},
    {"CJK", "\xE4\xB8\xAD\xE6\x96\x87 old", "\xE4\xB8\xAD\xE6\x96\x87 Zold", "Z\xE4\xB8\xAD\xE6\x96\x87 old"},
};

class QEditorsTest : public TerminalTest {
protected:
    void SetUp() override {
        TerminalTest::SetUp();
        useOwnBin();
        std::string busybox = onPath("busybox");
        if (!busybox.empty()) fs::create_symlink(busybox, dir / "bin" / "vi");
    }

    // Once the editor shows the file: the marker, save, quit; q.exe ends
    // with 0 (after `thenOnScreen`, when its own screen comes back).
    void markAndQuit(tvterm::TermSession& s, const RealEditor& e, const std::string& shown,
                     const std::string& thenOnScreen = "") {
        ASSERT_TRUE(s.waitForText(shown, waitMs)) << s.dump();
        s.pump(700);  // the editor may still be setting up after its first paint
        for (const std::string& keys : e.markAndQuit) ASSERT_TRUE(s.sendAfter(300, keys));
        if (!thenOnScreen.empty()) {
            ASSERT_TRUE(s.waitForText("Go to?", waitMs)) << s.dump();
            ASSERT_TRUE(s.send(thenOnScreen));
        }
        expectExitZero(s, waitMs);
        EXPECT_EQ(tvterm::notGivenBack(s), "") << s.dump();
    }

    bool installed(const RealEditor& e) { return !onPath(e.program).empty(); }
};

// "e" in q.exe's confirmation opens each editor at the occurrence, with the
// column as that editor counts it (busybox vi can be given the line only).
TEST_F(QEditorsTest, EditLandsOnTheOccurrenceInEveryEditor) {
    compile(findReplaceSource("old", "new", ""));
    for (const RealEditor& e : realEditors()) {
        if (!installed(e)) {
            ADD_FAILURE() << e.name << " is not installed (scripts/install-deps installs it)";
            continue;
        }
        for (const Line& l : lines) {
            SCOPED_TRACE(std::string(e.name) + ", " + l.what);
            writeFile(dir / "f.txt", "top\n" + l.text + "\nend\n");
            auto s =
                start("f.txt", tvterm::with(tvterm::with(env, "EDITOR=" + e.setting), "TVREPL_CONFIRM=q"));
            ASSERT_TRUE(s);
            ASSERT_TRUE(s->waitForText("Replace?", waitMs)) << s->dump();
            ASSERT_TRUE(s->send("e"));
            ASSERT_TRUE(
                s->waitFor([](const tvterm::TermSession& t) { return !t.contains("Replace?"); }, waitMs));
            markAndQuit(*s, e, "top");
            std::string expected = std::string(e.name) == "busybox vi" ? l.lineStart : l.marked;
            EXPECT_EQ(readFile(dir / "f.txt"), "top\n" + expected + "\nend\n");
        }
    }
}

// tvseek's find: every editor opens at the first match (emacs in a search
// that Enter ends at the match's end, vim's kin at its start); those q.exe
// cannot set a search in through its occurrence screen, e there.
TEST_F(QEditorsTest, FindOpensAtTheFirstMatch) {
    compile(findSource("old", "w"));
    for (const RealEditor& e : realEditors()) {
        if (!installed(e)) continue;
        for (const Line& l : lines) {
            SCOPED_TRACE(std::string(e.name) + ", " + l.what);
            writeFile(dir / "f.txt", "top bold\n" + l.text + "\nend old\n");
            auto s = start("f.txt", tvterm::with(env, "EDITOR=" + e.setting));
            ASSERT_TRUE(s);
            std::string expected = l.marked;
            RealEditor keys = e;
            const bool ownScreen = std::string(e.name) != "emacs" && std::string(e.name) != "neovim";
            if (ownScreen) {
                ASSERT_TRUE(s->waitForText("Go to?", waitMs)) << s->dump();
                ASSERT_TRUE(s->send("e"));
                ASSERT_TRUE(
                    s->waitFor([](const tvterm::TermSession& t) { return !t.contains("Go to?"); }, waitMs));
            }
            if (std::string(e.name) == "emacs") {
                keys.markAndQuit.insert(keys.markAndQuit.begin(), "\r");
                expected =
                    l.text.substr(0, l.text.find("old") + 3) + "Z" + l.text.substr(l.text.find("old") + 3);
            } else if (std::string(e.name) == "busybox vi") {
                expected = l.lineStart;
            }
            markAndQuit(*s, keys, "top", ownScreen ? "q" : "");
            EXPECT_EQ(readFile(dir / "f.txt"), "top bold\n" + expected + "\nend old\n");
        }
    }
}

// emacs opens in a search for the text, whole words honoured: C-s is the
// next occurrence.
TEST_F(QEditorsTest, EmacsFindLeavesTheNextOccurrenceOneKeyAway) {
    if (onPath("emacs").empty()) GTEST_SKIP() << "emacs is not installed";
    writeFile(dir / "f.txt", "top\nold bold old_x\n\told.\n");
    compile(findSource("old", "w"));
    auto s = start("f.txt", tvterm::with(env, "EDITOR=emacs -nw -Q"));
    ASSERT_TRUE(s);
    markAndQuit(*s, {"emacs", "", "", {"\x13", "\r", "Z", "\x18\x13", "\x18\x03"}}, "top");
    EXPECT_EQ(readFile(dir / "f.txt"), "top\nold bold old_x\n\toldZ.\n");
}

TEST_F(QEditorsTest, EmacsReplacesThroughItsOwnQueryReplace) {
    if (onPath("emacs").empty()) GTEST_SKIP() << "emacs is not installed";
    struct Case {
        const char* what;
        std::string content, search, replace, options;
        std::vector<std::string> answers;
        std::string expected;
        std::string name = "f.txt";
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"words by the one rule, case ignored, replacement never re-cased",
         "Old bold old_x OLD \xC3\xA9old old\xC3\xA9 x-old\n", "old", "New", "wi", {"!"},
         "New bold old_x New \xC3\xA9old old\xC3\xA9 x-New\n"},
        {"case kept, y n q", "old Old old old\n", "old", "n\"w\\", "", {"y", "n", "q"}, "n\"w\\ Old old old\n"},
        {"UTF-8 and raw forms, CRLF and a Latin-1 byte kept", "caf\xC3\xA9 caf\x82 \xE9\r\n", "caf\x82", "th\x82", "",
         {"!", "!"}, "th\xC3\xA9 th\x82 \xE9\r\n"},
        {"texts that look like Lisp stay text", "(x) \"a\" (x)\n", "(x)", "(kill-emacs)", "", {"!"},
         "(kill-emacs) \"a\" (kill-emacs)\n"},
        {"a file name with a Latin-1 byte and a quote", "x old\n", "old", "new", "", {"y"}, "x new\n",
         "n\xE9 \"\xC3\xA9\".txt"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(dir / c.name, c.content);
        compile(findReplaceSource(c.search, c.replace, c.options));
        auto s = start(c.name, tvterm::with(env, "EDITOR=emacs -nw -Q"));
        ASSERT_TRUE(s);
        ASSERT_TRUE(s->waitForText("Query replacing", waitMs)) << s->dump();
        for (const std::string& a : c.answers) {
            ASSERT_TRUE(s->sendAfter(300, a));
        }
        RealEditor save{"emacs", "", "", {"\x18\x13", "\x18\x03"}};
        s->pump(300);
        for (const std::string& keys : save.markAndQuit) ASSERT_TRUE(s->sendAfter(300, keys));
        tvterm::ExitStatus st = s->waitExit(waitMs);
        ASSERT_TRUE(st.ended) << s->dump();
        EXPECT_EQ(st.code, 0) << s->dump();
        EXPECT_EQ(readFile(dir / c.name), c.expected) << s->dump();
        std::vector<std::string> expectedListing = {"$q.mac", "$q.txt", "bin", c.name, "home"};
        std::sort(expectedListing.begin(), expectedListing.end());
        EXPECT_EQ(listing(), expectedListing) << "no backup or autosave file left";
        fs::remove(dir / c.name);
    }
}

// emacsclient on a terminal frame of a running server: the same
// query-replace, loaded through --eval.
TEST_F(QEditorsTest, EmacsclientReplacesThroughTheServer) {
    if (onPath("emacs").empty() || onPath("emacsclient").empty()) GTEST_SKIP() << "emacs is not installed";
    std::string socket = (dir / "server").string();
    auto daemon = run({"emacs", "-Q", "--daemon=" + socket}, env);
    ASSERT_TRUE(daemon.status.exited && daemon.status.code == 0) << daemon.err;
    // The server ends with the test, however the test ends.
    struct Stop {
        std::function<void()> stop;
        ~Stop() { stop(); }
    } stop{[&] { run({"emacsclient", "-s", socket, "--eval", "(kill-emacs)"}, env); }};
    // Two files of one run, one server: the second gets its own file and
    // texts, not those the server kept from the first.
    writeFile(dir / "f.txt", "x old old\n");
    writeFile(dir / "g.txt", "x two two\n");
    const struct {
        const char* file;
        std::string source, expected;
    } runs[] = {{"f.txt", findReplaceSource("old", "new", ""), "x new old\n"},
                {"g.txt", findReplaceSource("two", "2", ""), "x 2 two\n"}};
    for (const auto& r : runs) {
        SCOPED_TRACE(r.file);
        compile(r.source);
        auto s = start(r.file, tvterm::with(env, "EDITOR=emacsclient -t -s " + socket));
        ASSERT_TRUE(s);
        ASSERT_TRUE(s->waitForText("Query replacing", waitMs)) << s->dump();
        for (const char* keys : {"y", "n", "\x18\x13", "\x18\x03"}) ASSERT_TRUE(s->sendAfter(300, keys));
        tvterm::ExitStatus st = s->waitExit(waitMs);
        EXPECT_TRUE(st.exited && st.code == 0) << tvterm::describe(st) << s->dump();
        EXPECT_EQ(readFile(dir / r.file), r.expected);
    }
    EXPECT_EQ(readFile(dir / "f.txt"), "x new old\n");
}

TEST_F(QEditorsTest, EmacsOnAReadOnlyFileSaysSoBeforeAsking) {
    if (onPath("emacs").empty()) GTEST_SKIP() << "emacs is not installed";
    writeFile(dir / "f.txt", "old\n");
    ::chmod((dir / "f.txt").c_str(), 0444);
    compile(findReplaceSource("old", "new", ""));
    auto s = start("f.txt", tvterm::with(env, "EDITOR=emacs -nw -Q"));
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->waitForText("read-only", waitMs)) << s->dump();
    ASSERT_TRUE(s->waitForText("f.txt", waitMs)) << s->dump();
    s->pump(500);
    EXPECT_TRUE(s->contains("read-only")) << s->dump();
    EXPECT_FALSE(s->contains("Query replacing"));
    ASSERT_TRUE(s->send("\x18\x03"));
    EXPECT_EQ(s->waitExit(waitMs).code, 0) << s->dump();
    EXPECT_EQ(readFile(dir / "f.txt"), "old\n");
}

// vim's own W10 warning, then the questions, and nothing stops on "Press
// ENTER" or reports an error from the script, even with one occurrence.
TEST_F(QEditorsTest, VimOnAReadOnlyFileShowsItsOwnWarningOnly) {
    if (onPath("vim").empty()) GTEST_SKIP() << "vim is not installed";
    for (const char* content : {"x old\n", "x old old\n"}) {
        SCOPED_TRACE(content);
        writeFile(dir / "f.txt", content);
        ::chmod((dir / "f.txt").c_str(), 0444);
        compile(findReplaceSource("old", "new", ""));
        auto s = start("f.txt", tvterm::with(env, "EDITOR=vim"));
        ASSERT_TRUE(s);
        ASSERT_TRUE(s->waitForText("replace with new", waitMs)) << s->dump();
        bool warned = s->waitFor(
            [](const tvterm::TermSession& t) { return t.rawOutput().find("W10") != std::string::npos; },
            3000);
        EXPECT_TRUE(warned) << s->dump();
        ASSERT_TRUE(s->sendAfter(300, "y"));
        if (std::string(content) == "x old old\n") {
            ASSERT_TRUE(s->sendAfter(300, "y"));
        }
        s->pump(1500);
        EXPECT_EQ(s->rawOutput().find("Press ENTER"), std::string::npos) << s->dump();
        EXPECT_EQ(s->rawOutput().find("Error detected"), std::string::npos) << s->dump();
        EXPECT_TRUE(s->contains("x new")) << s->dump();
        ASSERT_TRUE(s->send("\x1b:q!\r"));
        tvterm::ExitStatus st = s->waitExit(waitMs);
        EXPECT_EQ(st.code, 0) << s->dump();
        EXPECT_EQ(readFile(dir / "f.txt"), content);
        ::chmod((dir / "f.txt").c_str(), 0644);
    }
}

// A user's :cq is still a run of the editor: status 0, so the review goes on.
TEST_F(QEditorsTest, VimQuitWithAnErrorStillCountsAsRun) {
    if (onPath("vim").empty()) GTEST_SKIP() << "vim is not installed";
    writeFile(dir / "f.txt", "old\n");
    compile(findReplaceSource("old", "new", ""));
    auto s = start("f.txt", tvterm::with(env, "EDITOR=vim"));
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->waitForText("replace with new", waitMs)) << s->dump();
    ASSERT_TRUE(s->send("q"));
    ASSERT_TRUE(s->sendAfter(300, ":cq\r"));
    tvterm::ExitStatus st = s->waitExit(waitMs);
    EXPECT_TRUE(st.exited && st.code == 0) << tvterm::describe(st) << s->dump();
}

}  // namespace
}  // namespace macrotest
