// q.exe's own confirmation of each occurrence (every editor but vim and
// emacs, and those too with TVREPL_CONFIRM=q) on a pseudo-terminal: the
// screen, the answers, the file afterwards byte for byte, and the ways a
// write must not happen.
#include "terminal_fixture.h"

#include <fcntl.h>

#include <csignal>
#include <functional>
#include <cstring>

namespace macrotest {
namespace {

constexpr int waitMs = 8000;

// Occurrences on a tab-indented line, next to é and CJK, a Latin-1 byte
// outside any match, CRLF line ends and no line end at the very end.
const std::string mixedFile =
    "first\r\n\tx = old;\r\ncaf\xC3\xA9 old \xE9\r\n\xE4\xB8\xAD\xE6\x96\x87 old\r\nlast old";

std::string mixedWith(const std::string& r1, const std::string& r2, const std::string& r3,
                      const std::string& r4) {
    return "first\r\n\tx = " + r1 + ";\r\ncaf\xC3\xA9 " + r2 + " \xE9\r\n\xE4\xB8\xAD\xE6\x96\x87 " + r3 +
           "\r\nlast " + r4;
}

struct FileId {
    ino_t inode = 0;
    struct timespec mtime {};
    bool operator==(const FileId& o) const {
        return inode == o.inode && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

FileId idOf(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return {st.st_ino, st.st_mtim};
}

class QConfirmTest : public TerminalTest {
protected:
    void SetUp() override {
        TerminalTest::SetUp();
        useOwnBin();
        // A stand-in editor that records its arguments: these tests are about
        // what happens before any editor runs.
        writeExecutable(dir / "bin" / "nano", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$RECORD\"\n");
        env = tvterm::with(env, "EDITOR=nano");
        env = tvterm::with(env, "RECORD=" + (dir / "record").string());
    }

    // Sends the answers one at a time, each once its question is on screen.
    void answer(tvterm::TermSession& s, const std::string& keys, size_t total) {
        for (size_t i = 0; i < keys.size(); ++i) {
            std::string question = "occurrence " + std::to_string(std::min(i + 1, total)) + " of";
            ASSERT_TRUE(s.waitFor(
                [&](const tvterm::TermSession& t) { return t.contains(question) && t.contains("Replace?"); },
                waitMs))
                << s.dump();
            ASSERT_TRUE(s.send(std::string(1, keys[i])));
            if (i + 1 < keys.size()) {
                ASSERT_TRUE(
                    s.waitFor([&](const tvterm::TermSession& t) { return !t.contains(question); }, waitMs))
                    << s.dump();
            }
        }
    }

    void expectCleanEnd(tvterm::TermSession& s) {
        expectExitZero(s, waitMs);
        EXPECT_EQ(tvterm::notGivenBack(s), "") << s.dump();
    }
};

TEST_F(QConfirmTest, TheScreenShowsTheOccurrenceInContextAndHowTheLineWillRead) {
    writeFile(dir / "f.txt", mixedFile);
    compile(findReplaceSource("old", "n\x82w", ""));
    auto s = start("f.txt", env);
    ASSERT_TRUE(s);
    answer(*s, "n", 4);
    ASSERT_TRUE(s->waitForText("occurrence 2 of 4", waitMs)) << s->dump();
    EXPECT_EQ(s->rowText(0).substr(0, 10), "File f.txt") << s->dump();
    EXPECT_NE(s->rowText(1).find("Line 3"), std::string::npos) << s->dump();
    // Two lines of context above and below, the tab expanded.
    auto first = s->find("first");
    auto here = s->find("caf\xC3\xA9 old");
    auto cjk = s->find("\xE4\xB8\xAD\xE6\x96\x87 old");
    auto last = s->find("last old");
    ASSERT_TRUE(first && here && cjk && last) << s->dump();
    EXPECT_TRUE(s->find("x = old;")) << s->dump();
    EXPECT_EQ(here->first, first->first + 2);
    EXPECT_EQ(last->first, here->first + 2);
    // Only the match is highlighted, in the terminal's own colours.
    int row = here->first, col = here->second;
    for (int c = col; c < col + 9; ++c) {
        bool inMatch = c >= col + 5 && c < col + 8;
        EXPECT_EQ(s->cell(row, c).reverse, inMatch) << "column " << c << "\n" << s->dump();
        EXPECT_EQ(tvterm::pcColour(s->cell(row, c).fg, 7), 7);
        EXPECT_EQ(tvterm::pcColour(s->cell(row, c).bg, 0), 0);
    }
    // The line as it will read, the replacement in its UTF-8 form.
    auto after = s->find("caf\xC3\xA9 n\xC3\xA9w");
    ASSERT_TRUE(after) << s->dump();
    EXPECT_GT(after->first, last->first);
    const std::string prompt =
        "Replace? y yes, n no, a all the rest, q/Esc stop, e edit, Ctrl+C abandon file";
    EXPECT_EQ(s->rowText(24), prompt + std::string(80 - prompt.size(), ' '))
        << "whole in 80 columns" << s->dump();
    // Narrower, the prompt keeps the answers that fit whole.
    const struct {
        int cols;
        const char* shown;
    } narrower[] = {{60, "Replace? y yes, n no, a all the rest, q/Esc stop, e edit"},
                    {30, "Replace? y yes, n no"}};
    for (const auto& n : narrower) {
        s->emulate("\x1b[2J");
        s->resize(n.cols, 25);
        ASSERT_TRUE(s->waitFor(
            [&](const tvterm::TermSession& t) { return t.rowText(24).rfind("Replace?", 0) == 0; }, waitMs))
            << n.cols << s->dump();
        EXPECT_EQ(s->rowText(24), n.shown + std::string(n.cols - std::strlen(n.shown), ' ')) << s->dump();
    }
    ASSERT_TRUE(s->send("\x03"));
    expectCleanEnd(*s);
}

TEST_F(QConfirmTest, AnswersDecideWhatIsReplacedAndEveryOtherByteStays) {
    const std::string r = "n\xC3\xA9w";  // CP437 82h in its UTF-8 form
    struct Case {
        const char* answers;
        std::string expected;  // "" : the file is not written at all
    };
    const std::vector<Case> cases = {
        {"ynyn", mixedWith(r, "old", r, "old")},
        {"na", mixedWith("old", r, r, r)},
        {"a", mixedWith(r, r, r, r)},
        {"yq", mixedWith(r, "old", "old", "old")},
        {"y\x1b", mixedWith(r, "old", "old", "old")},
        {"yy\x03", ""},
        {"nnnn", ""},
        {"q", ""},
    };
    compile(findReplaceSource("old", "n\x82w", ""));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.answers)));
        writeFile(dir / "f.txt", mixedFile);
        FileId before = idOf(dir / "f.txt");
        auto s = start("f.txt", env);
        ASSERT_TRUE(s);
        answer(*s, c.answers, 4);
        expectCleanEnd(*s);
        if (c.expected.empty()) {
            EXPECT_EQ(readFile(dir / "f.txt"), mixedFile);
            EXPECT_TRUE(idOf(dir / "f.txt") == before) << "a file with nothing accepted is not written";
        } else {
            EXPECT_EQ(readFile(dir / "f.txt"), c.expected);
        }
        EXPECT_FALSE(fs::exists(dir / "record")) << "no editor without e";
        EXPECT_EQ(listing(), (std::vector<std::string>{"$q.mac", "$q.txt", "bin", "f.txt", "home"}));
    }
}

TEST_F(QConfirmTest, RawCp437MatchGetsTheRawReplacement) {
    writeFile(dir / "f.txt", "\x82 caf\x82 caf\xC3\xA9!\n");
    compile(findReplaceSource("caf\x82", "th\x82", ""));
    auto s = start("f.txt", env);
    ASSERT_TRUE(s);
    answer(*s, "a", 2);
    expectCleanEnd(*s);
    EXPECT_EQ(readFile(dir / "f.txt"), "\x82 th\x82 th\xC3\xA9!\n");
}

TEST_F(QConfirmTest, EditOpensTheEditorAtThatOccurrenceAfterWritingTheAnswersSoFar) {
    writeFile(dir / "f.txt", mixedFile);
    compile(findReplaceSource("old", "NEWER", ""));
    auto s = start("f.txt", env);
    ASSERT_TRUE(s);
    answer(*s, "ye", 4);
    expectCleanEnd(*s);
    EXPECT_EQ(readFile(dir / "f.txt"), mixedWith("NEWER", "old", "old", "old"));
    // nano counts screen columns: "café " is five.
    EXPECT_EQ(readFile(dir / "record"), "+3,6\nf.txt\n");
}

TEST_F(QConfirmTest, FileChangedMeanwhileIsNotWritten) {
    writeFile(dir / "f.txt", "old\n");
    compile(findReplaceSource("old", "new", ""));
    auto s = start("f.txt", env);
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->waitForText("Replace?", waitMs)) << s->dump();
    writeFile(dir / "f.txt", "someone else's old\n");
    ASSERT_TRUE(s->send("a"));
    ASSERT_TRUE(s->waitForText("Press a key", waitMs)) << s->dump();
    EXPECT_TRUE(s->contains("changed on disk")) << s->dump();
    ASSERT_TRUE(s->send(" "));
    expectCleanEnd(*s);
    EXPECT_EQ(readFile(dir / "f.txt"), "someone else's old\n");
    EXPECT_EQ(listing(), (std::vector<std::string>{"$q.mac", "$q.txt", "bin", "f.txt", "home"}));
}

// Anything done to the file while the question is up counts as a change:
// nothing is written, and what was done stays done (a new link is not
// split from the file, a new mode or owner is not undone).
TEST_F(QConfirmTest, AModeOwnerLinkOrTimeChangedMeanwhileIsNotUndone) {
    compile(findReplaceSource("old", "new", ""));
    const fs::path f = dir / "f.txt";
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const std::vector<Case> cases = {
        {"chmod", [&] { ::chmod(f.c_str(), 0600); }},
        {"chown", [&] { ASSERT_EQ(::chown(f.c_str(), ::geteuid() == 0 ? 65534 : ::geteuid(), -1), 0); }},
        {"ln", [&] { fs::create_hard_link(f, dir / "g.txt"); }},
        {"touch", [&] {
             struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
             ::utimensat(AT_FDCWD, f.c_str(), times, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.what) == "chown" && ::geteuid() != 0) continue;
        fs::remove(dir / "g.txt");
        writeFile(f, "old\n");
        ::chmod(f.c_str(), 0644);
        writeFile(dir / "report", "");
        auto s = start("f.txt", tvterm::with(env, "TVREPL_REPORT=" + (dir / "report").string()));
        ASSERT_TRUE(s);
        ASSERT_TRUE(s->waitForText("Replace?", waitMs)) << s->dump();
        struct stat changed {};
        c.change();
        ::stat(f.c_str(), &changed);
        ASSERT_TRUE(s->send("a"));
        ASSERT_TRUE(s->waitForText("Press a key", waitMs)) << s->dump();
        EXPECT_TRUE(s->contains("changed on disk")) << s->dump();
        ASSERT_TRUE(s->send(" "));
        expectCleanEnd(*s);
        struct stat now {};
        ::stat(f.c_str(), &now);
        EXPECT_EQ(readFile(f), "old\n");
        EXPECT_EQ(now.st_ino, changed.st_ino);
        EXPECT_EQ(now.st_mode, changed.st_mode);
        EXPECT_EQ(now.st_uid, changed.st_uid);
        EXPECT_EQ(now.st_nlink, changed.st_nlink);
        EXPECT_EQ(readFile(dir / "report"), "refused changed-on-disk\n");
    }
    fs::remove(dir / "g.txt");
}

// The line TVREPL_REPORT gets after q.exe's own screen.
TEST_F(QConfirmTest, TheReportSaysWhatTheScreenDid) {
    compile(findReplaceSource("old", "new", ""));
    const struct {
        const char* answers;
        size_t total;
        std::string text;
        std::string report;
    } cases[] = {
        {"ya", 3, "old old old\n", "replaced 3\n"},
        {"ye", 3, "old old old\n", "replaced 1 editor\n"},
        {"nnn", 3, "old old old\n", "kept\n"},
        {"y\x03", 3, "old old old\n", "kept\n"},
        {"e", 3, "old old old\n", "editor\n"},
        {"", 0, "nothing here\n", "editor\n"},  // no occurrence: the editor opens
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.answers)));
        writeFile(dir / "f.txt", c.text);
        writeFile(dir / "report", "");
        auto s = start("f.txt", tvterm::with(env, "TVREPL_REPORT=" + (dir / "report").string()));
        ASSERT_TRUE(s);
        answer(*s, c.answers, c.total);
        expectCleanEnd(*s);
        EXPECT_EQ(readFile(dir / "report"), c.report);
    }
}

// Past what q.exe takes in memory the file still goes to the editor: the
// user is told that no occurrence is asked about, and it opens at the top.
TEST_F(QConfirmTest, AFileTooLargeToWalkGoesToTheEditorWithANotice) {
    compile(findReplaceSource("old", "new", ""));
    writeFile(dir / "f.txt", "old\n");
    fs::resize_file(dir / "f.txt", (uintmax_t{1} << 30) + 1);
    writeFile(dir / "report", "");
    auto s = start("f.txt", tvterm::with(env, "TVREPL_REPORT=" + (dir / "report").string()));
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->waitForText("Press a key", waitMs)) << s->dump();
    EXPECT_TRUE(s->contains("f.txt: over 1 GiB, nothing asked here; the editor opens at the top.")) << s->dump();
    ASSERT_TRUE(s->send(" "));
    expectCleanEnd(*s);
    EXPECT_EQ(readFile(dir / "record"), "f.txt\n");
    EXPECT_EQ(readFile(dir / "report"), "editor\n");

    // vim asks about each occurrence itself: it gets the file with its
    // script, and no notice comes first.
    fs::remove(dir / "record");
    writeExecutable(dir / "bin" / "vim", "#!/bin/sh\nprintf '%s\\n' \"$1\" \"$3\" \"$4\" > \"$RECORD\"\n");
    s = start("f.txt", tvterm::with(tvterm::with(env, "EDITOR=vim"), "TVREPL_CONFIRM=q"));
    ASSERT_TRUE(s);
    expectCleanEnd(*s);
    EXPECT_FALSE(s->contains("over 1 GiB")) << s->dump();
    EXPECT_EQ(readFile(dir / "record"), "-S\n--\nf.txt\n");
    fs::remove(dir / "f.txt");
}

TEST_F(QConfirmTest, ReadOnlyFileIsRefusedBeforeAnyQuestion) {
    writeFile(dir / "f.txt", "old\n");
    ::chmod((dir / "f.txt").c_str(), 0444);
    compile(findReplaceSource("old", "new", ""));
    auto s = start("f.txt", env);
    ASSERT_TRUE(s);
    // Keys typed before the notice shows are dropped: none may answer
    // something the user has not seen.
    ASSERT_TRUE(s->waitForText("Press a key", waitMs)) << s->dump();
    EXPECT_TRUE(s->contains("read-only")) << s->dump();
    EXPECT_FALSE(s->contains("Replace?"));
    ASSERT_TRUE(s->send(" "));
    expectCleanEnd(*s);
    EXPECT_EQ(readFile(dir / "f.txt"), "old\n");
}

// Every key ends the notice, whatever the length of its sequence.
TEST_F(QConfirmTest, AnyKeyEndsTheNotice) {
    writeFile(dir / "f.txt", "old\n");
    ::chmod((dir / "f.txt").c_str(), 0444);
    compile(findReplaceSource("old", "new", ""));
    const struct {
        const char* name;
        std::string key;
    } keys[] = {{"x", "x"}, {"Up", "\x1b[A"}, {"Shift+F5", "\x1b[15;2~"}};
    for (const auto& [name, key] : keys) {
        SCOPED_TRACE(name);
        auto s = start("f.txt", env);
        ASSERT_TRUE(s);
        ASSERT_TRUE(s->waitForText("Press a key", waitMs)) << s->dump();
        ASSERT_TRUE(s->send(key));
        expectCleanEnd(*s);
        EXPECT_EQ(readFile(dir / "f.txt"), "old\n");
    }
}

// Hard links all see the new content (the same inode, rewritten in place);
// a symbolic link stays a link and its target gets the content; mode kept.
TEST_F(QConfirmTest, LinksStillNameTheFileAndTheModeIsKept) {
    compile(findReplaceSource("old", "new", ""));
    fs::create_directory(dir / "real");
    struct Case {
        const char* what;
        const char* opened;   // the name q.exe is given
        const char* written;  // where the content must end up
        std::function<void()> make;
    };
    const std::vector<Case> cases = {
        {"hard link", "a.txt", "b.txt",
         [&] {
             writeFile(dir / "a.txt", "x old\n");
             fs::create_hard_link(dir / "a.txt", dir / "b.txt");
         }},
        {"symbolic link", "l.txt", "real/t.txt",
         [&] {
             writeFile(dir / "real" / "t.txt", "x old\n");
             fs::create_symlink("real/t.txt", dir / "l.txt");
         }},
        {"plain file, mode 0640", "m.txt", "m.txt",
         [&] {
             writeFile(dir / "m.txt", "x old\n");
             ::chmod((dir / "m.txt").c_str(), 0640);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        FileId before = idOf(dir / c.written);
        auto mode = static_cast<mode_t>(fs::status(dir / c.written).permissions());
        auto s = start(c.opened, env);
        ASSERT_TRUE(s);
        answer(*s, "y", 1);
        expectCleanEnd(*s);
        EXPECT_EQ(readFile(dir / c.written), "x new\n");
        EXPECT_EQ(readFile(dir / c.opened), "x new\n");
        EXPECT_EQ(static_cast<mode_t>(fs::status(dir / c.written).permissions()), mode);
        if (std::string(c.what) == "hard link") {
            EXPECT_EQ(idOf(dir / c.written).inode, before.inode);
        }
        if (std::string(c.what) == "symbolic link") {
            EXPECT_TRUE(fs::is_symlink(dir / c.opened));
        }
    }
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".tvrepl-"), std::string::npos) << e.path();
}

// A find for an editor q.exe cannot set a search in: q.exe's own screen,
// one occurrence at a time, every one of a whole-word search reached by
// next and previous, the editor opened at the one on screen and the screen
// back afterwards, read again from the file.
TEST_F(QConfirmTest, FindScreenReachesEveryOccurrenceAndOpensTheEditorAtOne) {
    writeFile(dir / "f.txt", "old bold old_x\n\told.\ncaf\xC3\xA9 old\nOLD old\n");
    compile(findSource("old", "w"));
    // Where each occurrence is, and where nano is told to go (screen columns).
    const struct {
        int line;
        const char* nano;
    } places[] = {{1, "+1,1"}, {2, "+2,9"}, {3, "+3,6"}, {4, "+4,5"}};
    const size_t n = std::size(places);
    auto shows = [&](tvterm::TermSession& t, size_t k) {
        std::string header = "Line " + std::to_string(places[k].line) + ", occurrence " +
                             std::to_string(k + 1) + " of " + std::to_string(n);
        return t.waitForText(header, waitMs);
    };
    const struct {
        const char* what;
        std::string next, previous;
    } keys[] = {{"letters", "n", "p"}, {"space and b", " ", "b"}, {"arrows", "\x1b[B", "\x1b[A"}};
    for (const auto& k : keys) {
        SCOPED_TRACE(k.what);
        std::error_code ec;
        fs::remove(dir / "record", ec);
        auto s = start("f.txt", env);
        ASSERT_TRUE(s);
        ASSERT_TRUE(shows(*s, 0)) << s->dump();
        const std::string prompt = "Go to? n next, p previous, e edit here, q/Esc done";
        EXPECT_EQ(s->rowText(24).substr(0, prompt.size()), prompt) << s->dump();
        // The occurrence itself highlighted, not the "old" inside "bold".
        auto at = s->find("old bold");
        ASSERT_TRUE(at) << s->dump();
        EXPECT_TRUE(s->cell(at->first, at->second).reverse) << s->dump();
        EXPECT_FALSE(s->cell(at->first, at->second + 5).reverse) << s->dump();
        for (size_t i = 1; i < n; ++i) {
            ASSERT_TRUE(s->send(k.next));
            ASSERT_TRUE(shows(*s, i)) << s->dump();
        }
        ASSERT_TRUE(s->send(k.next));  // past the last: stays there
        s->pump(200);
        ASSERT_TRUE(shows(*s, n - 1)) << s->dump();
        for (size_t i = n - 1; i-- > 0;) {
            ASSERT_TRUE(s->send(k.previous));
            ASSERT_TRUE(shows(*s, i)) << s->dump();
        }
        ASSERT_TRUE(s->send(k.next + k.next));
        ASSERT_TRUE(shows(*s, 2)) << s->dump();
        ASSERT_TRUE(s->send("e"));
        // Back from the editor (the screen entered a second time), at the
        // same occurrence.
        ASSERT_TRUE(
            s->waitFor([](const tvterm::TermSession& t) { return tvterm::altScreenEntries(t) == 2; }, waitMs))
            << s->dump();
        ASSERT_TRUE(shows(*s, 2)) << s->dump();
        ASSERT_TRUE(s->send("q"));
        expectCleanEnd(*s);
        EXPECT_EQ(readFile(dir / "record"), std::string(places[2].nano) + "\nf.txt\n");
    }
}

// Killed while asking: the terminal as it was, no file left behind, and
// death by the same signal for whoever waits for q.exe.
TEST_F(QConfirmTest, TerminationWhileAskingGivesTheTerminalBack) {
    writeFile(dir / "f.txt", "old old\n");
    compile(findReplaceSource("old", "new", ""));
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        auto s = start("f.txt", env);
        ASSERT_TRUE(s);
        answer(*s, "y", 2);
        ASSERT_TRUE(s->waitForText("occurrence 2 of 2", waitMs)) << s->dump();
        s->kill(sig);
        tvterm::ExitStatus st = s->waitExit(waitMs);
        ASSERT_TRUE(st.ended);
        EXPECT_EQ(st.signal, sig) << tvterm::describe(st);
        EXPECT_EQ(tvterm::termiosDifference(s->initialTermios(), s->termiosOfSlave()), "");
        EXPECT_FALSE(s->altScreen());
        EXPECT_EQ(readFile(dir / "f.txt"), "old old\n");
        EXPECT_EQ(listing(), (std::vector<std::string>{"$q.mac", "$q.txt", "bin", "f.txt", "home"}));
    }
}

// Killed while the editor runs: the editor is told first and may end; q.exe
// waits a moment for it, removes its script and dies of the same signal.
TEST_F(QConfirmTest, TerminationWhileTheEditorRunsReachesTheEditor) {
    writeFile(dir / "f.txt", "old\n");
    compile(findReplaceSource("old", "new", ""));
    struct Case {
        const char* what;
        int sig;
        const char* onSignal;  // the stand-in's trap
        std::string recorded;  // after the script's name and the pid
    };
    const std::vector<Case> cases = {
        {"SIGTERM, editor ends", SIGTERM, "echo got-signal >> \"$RECORD\"; exit 0", "got-signal\n"},
        {"SIGHUP, editor ends", SIGHUP, "echo got-signal >> \"$RECORD\"; exit 0", "got-signal\n"},
        {"SIGTERM, editor stays", SIGTERM, "echo stays >> \"$RECORD\"", "stays\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeExecutable(dir / "bin" / "vim",
                        "#!/bin/sh\n"
                        "printf '%s\\n%s\\n' \"$2\" $$ > \"$RECORD\"\n"
                        "trap '" +
                            std::string(c.onSignal) +
                            "' TERM HUP\n"
                            "echo waiting\n"
                            "while :; do sleep 0.05; done\n");
        auto s = start("f.txt", tvterm::with(env, "EDITOR=vim"));
        ASSERT_TRUE(s);
        ASSERT_TRUE(s->waitForText("waiting", waitMs)) << s->dump();
        std::string record = readFile(dir / "record");
        size_t nl = record.find('\n');
        ASSERT_NE(nl, std::string::npos);
        std::string script = record.substr(0, nl);
        pid_t editor = std::atoi(record.c_str() + nl + 1);
        EXPECT_TRUE(fs::exists(script));
        // Named by its run, so that a later run can remove one a kill left.
        EXPECT_EQ(fs::path(script).filename().string().rfind("tvrepl-q-" + std::to_string(s->pid()) + "-", 0), 0u)
            << script;
        s->kill(c.sig);
        tvterm::ExitStatus st = s->waitExit(waitMs);
        ASSERT_TRUE(st.ended);
        EXPECT_EQ(st.signal, c.sig) << tvterm::describe(st);
        // (The one that stays may hear more once q.exe, the terminal's
        // session leader, is gone.)
        EXPECT_EQ(readFile(dir / "record").substr(0, record.size() + c.recorded.size()), record + c.recorded);
        EXPECT_FALSE(fs::exists(script));
        if (editor > 0) ::kill(editor, SIGKILL);  // the one that stayed
    }
}

}  // namespace
}  // namespace macrotest
