// Runs on a shared POSIX system, in a pseudo-terminal with stand-in
// companions: a search the user stops, two runs in one folder at once, the
// editor on the terminal while our output goes to files, warnings kept for
// standard error, a small terminal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_fixture.h"

namespace fs = std::filesystem;
using tvterm::TermSession;

namespace {

using runs::RunFixture;
using runs::waitMs;

using PosixRun = RunFixture;
using support::procStatField;
using support::waitGone;

// Esc or Ctrl+C while the search runs stops it and everything it started,
// erases its list, and brings the dialog back with every field as it was and
// the cursor in the Find field; nothing typed meanwhile is echoed.
TEST_F(PosixRun, AStoppedSearchBringsTheDialogBack) {
    struct {
        const char* name;
        const char* key;
    } cases[] = {{"Esc", "\x1b"}, {"Ctrl+C", "\x03"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(bin / "log");
        script("grep.com.sleep", "30");
        script("grep.com.spawn", "");
        grepList({"a.txt"});
        auto session = start(TVREPL_PROGRAM, {"-w", "*.txt"});
        ASSERT_TRUE(session);
        ASSERT_TRUE(session->waitForText("Find:", waitMs)) << session->dump();
        session->send("old\rnew\r\r\r");
        ASSERT_TRUE(waitForLog("running:grep.com", waitMs)) << log();
        const fs::path list = tempDir() / "$grep.lst";
        ASSERT_TRUE(fs::exists(list));
        pid_t search = pidOf("grep.com");
        pid_t spawned = std::atoi(logged("spawned").at(0).c_str());
        session->send("typed q");
        session->pump(100);
        auto sent = std::chrono::steady_clock::now();
        session->send(c.key);
        EXPECT_TRUE(waitGone(search, 3000)) << "the search still runs";
        auto stopped = std::chrono::steady_clock::now();
        EXPECT_TRUE(waitGone(spawned, 3000)) << "what the search started still runs";
        std::printf("%s stopped the search in %lld ms\n", c.name,
                    static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::milliseconds>(stopped - sent).count()));
        ASSERT_TRUE(session->waitFor(
            [](const TermSession& s) {
                return s.cursorRow() == 3 && s.cursorCol() == 8 && s.cursorVisible();
            },
            waitMs))
            << session->dump();
        EXPECT_TRUE(session->contains("Find: old")) << session->dump();
        EXPECT_TRUE(session->contains("Put : new")) << session->dump();
        EXPECT_TRUE(session->contains("Path: *.txt")) << session->dump();
        EXPECT_TRUE(session->contains("Mode: w")) << session->dump();
        EXPECT_FALSE(session->contains("Searching")) << session->dump();
        EXPECT_FALSE(session->contains("typed")) << "echoed" << session->dump();
        EXPECT_FALSE(session->contains("^[")) << session->dump();
        EXPECT_FALSE(fs::exists(list)) << "the stopped search's list is left";
        EXPECT_TRUE(session->altScreen());

        // Searched again as it was; this time it finishes.
        fs::remove(bin / "grep.com.sleep");
        session->send("\r\r\r\r");
        ASSERT_TRUE(session->waitForText("Edit it?", waitMs)) << session->dump();
        session->send("\x1b");
        expectCleanEnd(*session);
        auto searches = callsOf("grep.com");
        ASSERT_EQ(searches.size(), 2u) << log();
        EXPECT_EQ(searches[0], searches[1]);
        EXPECT_EQ(searches[1], (std::vector<std::string>{"-wl", "old", "*.txt"}));
    }
}

// Ctrl+Z during the search suspends the run and the search with it; fg
// brings the screen back at once, with the search going on. Run as a job of
// a shell with job control, as a user would.
TEST_F(PosixRun, CtrlZSuspendsTheSearchTooAndFgRepaintsAtOnce) {
    if (access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no bash for job control";
    script("grep.com.sleep", "30");
    auto session =
        start({"/bin/bash", "--norc", "--noprofile", "-i"}, tvterm::with(environment(), "PS1=prompt$ "));
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->waitForText("prompt$", waitMs)) << session->dump();
    session->send(std::string(TVREPL_PROGRAM) + " '*.txt'\r");
    ASSERT_TRUE(session->waitForText("Find:", waitMs)) << session->dump();
    session->send("text\r\r\r\r");
    ASSERT_TRUE(waitForLog("running:grep.com", waitMs)) << log();
    const pid_t search = pidOf("grep.com");
    // Process state (field 0) and parent (field 1) from /proc/<pid>/stat.
    const pid_t program = std::atoi(procStatField(search, 1).c_str());
    auto waitState = [](pid_t pid, const char* wanted) {
        return support::waitUntil([&] { return procStatField(pid, 0) == wanted; }, 3000);
    };

    session->send("\x1a");
    ASSERT_TRUE(session->waitForText("Stopped", waitMs)) << session->dump();
    EXPECT_TRUE(waitState(program, "T")) << "the program is not stopped";
    EXPECT_TRUE(waitState(search, "T")) << "the search goes on while the run is suspended";
    EXPECT_FALSE(session->altScreen()) << "the terminal is the shell's while suspended" << session->dump();

    session->emulate("\x1b[2J");
    auto sent = std::chrono::steady_clock::now();
    session->send("fg\r");
    ASSERT_TRUE(session->waitFor(
        [](const TermSession& s) { return s.contains("Find: text") && s.altScreen(); }, 2000))
        << "the screen comes back at once, not when the search ends" << session->dump();
    auto shown = std::chrono::steady_clock::now();
    std::printf(
        "repainted %lld ms after fg\n",
        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(shown - sent).count()));
    EXPECT_TRUE(waitState(search, "S")) << "the search goes on with the run";

    session->send("\x1b");  // stops the search: the dialog again
    ASSERT_TRUE(session->waitFor(
        [](const TermSession& s) { return s.cursorRow() == 3 && s.cursorCol() == 8; }, waitMs))
        << session->dump();
    session->send("\x1b");  // quits
    ASSERT_TRUE(session->waitForText("prompt$", waitMs)) << session->dump();
    EXPECT_TRUE(runs::processGone(search));
    session->send("exit\r");
    tvterm::ExitStatus status = session->waitExit(waitMs);
    EXPECT_TRUE(status.exited) << tvterm::describe(status);
    expectNoTempFiles();
}

// Two runs in one folder, both at the review: each compiles and edits with
// its own macro, and one ending never takes the other's files away.
TEST_F(PosixRun, TwoRunsInOneFolderNeverMeet) {
    grepList({"a.txt", "b.txt"});
    auto first = start(TVREPL_PROGRAM, {"*.txt"});
    auto second = start(TVREPL_PROGRAM, {"*.txt"});
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(first->waitForText("Find:", waitMs));
    ASSERT_TRUE(second->waitForText("Find:", waitMs));
    first->send("old\rfirst\r\r\r");
    ASSERT_TRUE(first->waitForText("Edit it?", waitMs)) << first->dump();
    const fs::path firstTemp = tempDir();
    second->send("old\rsecond\r\r\r");
    ASSERT_TRUE(second->waitForText("Edit it?", waitMs)) << second->dump();
    const fs::path secondTemp = tempDir();
    EXPECT_NE(firstTemp, secondTemp);

    first->send("y");
    ASSERT_TRUE(first->waitForText("b.txt", waitMs)) << first->dump();
    first->send("\x1b");  // the first run ends and removes its files
    tvterm::ExitStatus status = first->waitExit(waitMs);
    EXPECT_TRUE(status.exited && status.code == 0) << tvterm::describe(status);
    EXPECT_FALSE(fs::exists(firstTemp));

    second->send("y");
    ASSERT_TRUE(second->waitForText("b.txt", waitMs)) << second->dump();
    second->send("y");
    expectCleanEnd(*second);

    EXPECT_EQ(logged("macro"),
              (std::vector<std::string>{
                  "@0  MacroBegin FindReplace \"old\" Return \"first\" Return \"\" Return",
                  "@0  MacroBegin FindReplace \"old\" Return \"second\" Return \"\" Return"}));
    auto editor = callsOf("q.exe");
    ASSERT_EQ(editor.size(), 3u) << log();
    EXPECT_EQ(editor[0].at(1), "-e" + (firstTemp / "$q.mac").string());
    EXPECT_EQ(editor[1].at(1), "-e" + (secondTemp / "$q.mac").string());
    EXPECT_EQ(editor[2].at(1), "-e" + (secondTemp / "$q.mac").string());
    // Every editor run found its own three files in place.
    std::string q = log().substr(log().rfind("== q.exe"));
    EXPECT_NE(q.find("exists:$grep.lst\nexists:$q.txt\nexists:$q.mac"), std::string::npos) << log();
    EXPECT_FALSE(callsOf("q.exe").empty());
}

// Our own output and error go to files: the editor still gets the terminal
// for all three of its descriptors, and the search's and the compiler's warnings, with
// the reason of a failure, land on our standard error once, in order, after
// the terminal is given back.
TEST_F(PosixRun, TheEditorGetsTheTerminalAndWarningsReachStandardError) {
    grepList({"a.txt"});
    script("grep.com.stderr", "grep: secret: Permission denied\n");
    script("qmac.exe.stderr", "qmac: a note\n");
    script("q.exe.status", "4");
    const fs::path out = root / "out.log", err = root / "err.log";
    auto session = start(
        {"/bin/sh", "-c", "exec \"$0\" '*.txt' >\"$1\" 2>\"$2\"", TVREPL_PROGRAM, out.string(), err.string()},
        environment());
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->waitForText("Find:", waitMs)) << session->dump();
    session->send("old\rnew\r\r\r");
    ASSERT_TRUE(session->waitForText("Edit it?", waitMs)) << session->dump();
    EXPECT_FALSE(session->contains("Permission denied")) << session->dump();
    session->send("y");
    ASSERT_TRUE(session->waitForText("Couldn't run QEdit.exe", waitMs)) << session->dump();
    tvterm::ExitStatus status = session->waitExit(waitMs);
    EXPECT_TRUE(status.exited && status.code == 0) << tvterm::describe(status);
    expectTerminalGivenBack(*session);

    std::vector<std::string> stdio = logged("stdio");
    ASSERT_EQ(stdio.size(), 3u) << log();  // grep.com, qmac.exe, q.exe
    const std::string tty = stdio[2].substr(0, stdio[2].find(' '));
    EXPECT_TRUE(tty == "/dev/tty" || tty.rfind("/dev/pts/", 0) == 0) << stdio[2];
    EXPECT_EQ(stdio[2], tty + " " + tty + " " + tty) << "the editor on the terminal";
    // The compiler never writes over our screen: its output and error go to
    // a file of the run, and its messages to our standard error at the end.
    const std::string compilerErrors = (tempDir() / "$qmac.err").string();
    EXPECT_EQ(stdio[1].substr(stdio[1].find(' ') + 1), compilerErrors + " " + compilerErrors);
    EXPECT_EQ(runs::readFile(err),
              "grep: secret: Permission denied\nqmac: a note\ntvrepl: q.exe: exit status 4\n");
}

// Command-line words as a POSIX user types them: hyphens inside names,
// "--", a lone "-", blanks in a quoted word, UTF-8 names in the screen's
// character set (a character it lacks becomes ?, any one character to the
// search).
TEST_F(PosixRun, CommandLineWordsReachTheSearch) {
    grepList({});
    const std::string longWord = "deep/" + std::string(195, 'x');
    auto session = start(TVSEEK_PROGRAM, {"-w", "a-b/*.c", "/x-y/*", "--", "-i", "-", "my notes/*.txt",
                                          "caf\xC3\xA9-\xE2\x82\xAC/*", longWord});
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->waitForText("Find:", waitMs)) << session->dump();
    EXPECT_TRUE(session->contains("Path: a-b/*.c /x-y/* -i - \"my notes/*.txt\" caf\xC3\xA9-?/* deep/x"))
        << session->dump();
    session->send("text\r\r\r");
    ASSERT_TRUE(session->waitForText("No Matches Found", waitMs)) << session->dump();
    expectCleanEnd(*session);
    auto grep = callsOf("grep.com");
    ASSERT_EQ(grep.size(), 1u) << log();
    EXPECT_EQ(grep[0], (std::vector<std::string>{"-wl", "text", "a-b/*.c", "/x-y/*", "-i", "-",
                                                 "my notes/*.txt", "caf\x82-?/*", longWord}));
}

// A quoted pattern at either end of the path keeps its quotes in the field,
// and a word that holds quotes already is taken in the field's quoting.
TEST_F(PosixRun, QuotedPatternsShowAndSearchAsTheyWereGiven) {
    const struct {
        std::vector<std::string> words;
        std::string field;
        std::vector<std::string> patterns;
    } cases[] = {
        {{"my notes.txt"}, "\"my notes.txt\"", {"my notes.txt"}},
        {{"\"my notes.txt\"", "b.txt"}, "\"my notes.txt\" b.txt", {"my notes.txt", "b.txt"}},
        {{"a\"b c"}, "a\"b c\"", {"ab c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        fs::remove(bin / "log");
        grepList({});
        auto session = start(TVSEEK_PROGRAM, c.words);
        ASSERT_TRUE(session);
        ASSERT_TRUE(session->waitForText("Find:", waitMs)) << session->dump();
        EXPECT_TRUE(session->contains("Path: " + c.field + "  ")) << session->dump();
        session->send("text\r\r\r");
        ASSERT_TRUE(session->waitForText("No Matches Found", waitMs)) << session->dump();
        expectCleanEnd(*session);
        auto grep = callsOf("grep.com");
        ASSERT_EQ(grep.size(), 1u) << log();
        std::vector<std::string> words{"-l", "text"};
        words.insert(words.end(), c.patterns.begin(), c.patterns.end());
        EXPECT_EQ(grep[0], words);
    }
}

// Between the search and the answer a listed name may go, turn into a FIFO
// or into a link to a file the search never looked at: such a name is
// skipped without a prompt, so no editor hangs on it or edits through it.
// Lines may end in LF alone and be as long as a deep path makes them.
TEST_F(PosixRun, TheReviewSkipsNamesThatAreNoLongerWhatWasFound) {
    std::string deep;
    for (int i = 0; i < 3; ++i) deep += std::string(120, static_cast<char>('a' + i)) + "/";
    const std::string longName = deep + "long.txt";
    fs::create_directories(work / deep);
    runs::writeFile(work / longName, "text\n");
    grepList({"first.txt", "gone.txt", "fifo.txt", "swapped.txt", "last.txt"});
    runs::writeFile(root / "outside.txt", "not searched\n");
    script("grep.out", runs::readFile(bin / "grep.out") + "File " + longName + ":\n");
    auto session = start(TVREPL_PROGRAM, {"*.txt"});
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->waitForText("Find:", waitMs)) << session->dump();
    session->send("text\rnew\r\r\r");
    ASSERT_TRUE(session->waitForText("first.txt", waitMs)) << session->dump();
    fs::remove(work / "gone.txt");
    fs::remove(work / "fifo.txt");
    ASSERT_EQ(mkfifo((work / "fifo.txt").c_str(), 0600), 0);
    fs::remove(work / "swapped.txt");
    fs::create_symlink(root / "outside.txt", work / "swapped.txt");
    session->send("y");
    ASSERT_TRUE(session->waitForText("last.txt", waitMs)) << session->dump();
    session->send("y");
    ASSERT_TRUE(session->waitForText("long.txt", waitMs)) << session->dump();
    session->send("y");
    expectCleanEnd(*session);
    std::vector<std::string> edited;
    for (const auto& call : callsOf("q.exe")) edited.push_back(call.at(0));
    EXPECT_EQ(edited, (std::vector<std::string>{"first.txt", "last.txt", longName}));
    EXPECT_EQ(runs::readFile(root / "outside.txt"), "not searched\n");
}

// Started smaller than 80 x 25, the screen is clipped; enlarged, all of it
// shows.
TEST_F(PosixRun, ASmallTerminalShowsTheWholePageOnceEnlarged) {
    tvterm::StartOptions small;
    small.cols = 60;
    small.rows = 20;
    auto session = start({TVREPL_PROGRAM, "-wi", "*.txt"}, environment(), small);
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->waitForText("Mode: wi", waitMs)) << session->dump();
    EXPECT_EQ(session->rowText(2).find("\u2510"), std::string::npos)
        << "the right edge is clipped" << session->dump();
    session->emulate("\x1b[2J");
    session->resize(90, 30);
    ASSERT_TRUE(session->waitFor([](const TermSession& s) { return s.text(2, 79, 1) == "\u2510"; }, waitMs))
        << "the window's right edge once there is room" << session->dump();
    EXPECT_EQ(session->text(10, 79, 1), "\u2518") << session->dump();
    EXPECT_EQ(session->text(10, 80, 1), " ") << "nothing beyond the 80 columns drawn" << session->dump();
    session->send("\x1b");
    expectCleanEnd(*session);
}

}  // namespace
