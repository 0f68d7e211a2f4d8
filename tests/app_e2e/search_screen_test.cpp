// The search seen from the screen: it runs beside the dialog without a
// hand-over, keys typed meanwhile answer what comes next, a long one counts
// its files, and what reaches it from the command line is what the user
// typed.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_fixture.h"

namespace fs = std::filesystem;
using tvterm::TermSession;

namespace {

using runs::RunFixture;
using runs::waitMs;

using SearchScreen = RunFixture;

// The review window's name row as the screen shows it, blanks trimmed.
std::string offeredName(const TermSession& s) {
    std::string row = s.text(5, 6, 66);
    size_t first = row.find_first_not_of(' ');
    size_t last = row.find_last_not_of(' ');
    return first == std::string::npos ? "" : row.substr(first, last - first + 1);
}

// A key typed while "Searching......" shows is the answer to the first
// offer: here an n, so the first file is passed over unedited.
TEST_F(SearchScreen, AKeyTypedDuringTheSearchAnswersTheFirstOffer) {
    script("grep.com.sleep", "1");
    grepList({"a.txt", "b.txt"});
    auto session = start(TVREPL_PROGRAM, {"*.txt"});
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->waitForText("Find:", waitMs)) << session->dump();
    session->send("old\rnew\r\r\r");
    ASSERT_TRUE(waitForLog("running:grep.com", waitMs)) << log();
    ASSERT_TRUE(session->waitForText("Searching......", waitMs)) << session->dump();
    session->send("n");
    // The first offer may be painted before the n kept for it is read: the
    // second offer comes only through that n.
    EXPECT_TRUE(session->waitFor([](const TermSession& s) { return offeredName(s) == "b.txt"; }, waitMs))
        << session->dump();
    session->send("n");
    expectCleanEnd(*session);
    EXPECT_TRUE(callsOf("q.exe").empty()) << log();
}

// Enter in the Mode field to the review window: the screen is never left,
// nothing is painted twice, and the bytes stay within the budget.
TEST_F(SearchScreen, EnterInTheModeFieldBringsTheReviewInFewBytes) {
    constexpr size_t budget = 800;
    grepList({"a.txt"});
    auto session = start(TVREPL_PROGRAM, {"*.txt"});
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->waitForText("Find:", waitMs)) << session->dump();
    session->send("old\rnew\r\r");
    ASSERT_TRUE(session->waitFor(
        [](const TermSession& s) { return s.cursorRow() == 9 && s.cursorCol() == 8; }, waitMs))
        << "the cursor in the Mode field" << session->dump();
    session->pump(200);
    const size_t mark = session->rawOutput().size();
    session->send("\r");
    ASSERT_TRUE(session->waitForText("Edit it?", waitMs)) << session->dump();
    session->pump(200);
    const std::string bytes = session->rawOutput().substr(mark);
    std::printf("Enter in the Mode field -> review window: %zu bytes\n", bytes.size());
    EXPECT_EQ(bytes.find("\x1b[?1049"), std::string::npos) << "the alternate screen is never left";
    EXPECT_EQ(bytes.find("\x1b[2J"), std::string::npos) << "no clear and repaint";
    EXPECT_LE(bytes.size(), budget);
    EXPECT_TRUE(session->altScreen());
    session->send("n");
    expectCleanEnd(*session);
}

// A search of more than a second counts the files it has searched on its
// line, from the file it is given to write the number into; a quick one
// leaves the plain line.
TEST_F(SearchScreen, ALongSearchShowsHowManyFilesItHasSearched) {
    const char* const searchScript = R"SH(#!/bin/sh
{
  printf '== grep.com\n'
  printf 'progress:%s\n' "$TVREPL_PROGRESS"
  [ -f "$TVREPL_PROGRESS" ] && [ ! -s "$TVREPL_PROGRESS" ] && printf 'progress-file:empty\n'
} >> "$STANDIN_DIR/log"
[ -n "$TVREPL_PROGRESS" ] || exit 0
for n in $(cat "$STANDIN_DIR/counts"); do
  printf '%s\n' "$n" 1<> "$TVREPL_PROGRESS"
  sleep "$(cat "$STANDIN_DIR/pause")"
done
)SH";
    const struct {
        const char* name;
        const char* pause;  // seconds between counts
        bool shown;
    } cases[] = {{"slow", "0.6", true}, {"quick", "0", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(bin / "log");
        support::writeExecutable(bin / "grep.com", searchScript);
        script("counts", "7 1234 56789");
        script("pause", c.pause);
        auto session = start(TVSEEK_PROGRAM, {"*"});
        ASSERT_TRUE(session);
        ASSERT_TRUE(session->waitForText("Find:", waitMs)) << session->dump();
        session->send("old\r\r\r");
        if (c.shown) {
            EXPECT_TRUE(session->waitForText("Searching...... 1,234 files", waitMs)) << session->dump();
            EXPECT_TRUE(session->waitForText("Searching...... 56,789 files", waitMs)) << session->dump();
            auto at = session->find("Searching...... 56,789 files");
            ASSERT_TRUE(at) << session->dump();
            EXPECT_EQ(at->first, 10) << "on the Searching line's own row";
        }
        ASSERT_TRUE(session->waitForText("No Matches Found", waitMs)) << session->dump();
        expectCleanEnd(*session);
        if (!c.shown) {
            EXPECT_EQ(session->rawOutput().find(" files"), std::string::npos);
        }
        const std::vector<std::string> progress = logged("progress");
        ASSERT_EQ(progress.size(), 1u) << log();
        const fs::path folder = fs::path(progress[0]).parent_path();
        EXPECT_EQ(folder.filename().string().rfind("tvseek-", 0), 0u) << "in the run's private folder";
        EXPECT_FALSE(fs::exists(folder)) << "removed with it";
        EXPECT_EQ(logged("progress-file"), std::vector<std::string>{"empty"}) << "made before the search";
    }
}

// With TERM=linux the normal cursor is ESC [ ? 25 h ESC [ ? 0 c, and st
// answers the second half as a device-attributes request. At the end it is
// sent at most once (not at all where the terminal shows the cursor
// already), and whatever the terminal answers is read before the terminal
// goes back: nothing is echoed, nothing waits for the shell.
TEST_F(SearchScreen, TerminalAnswersAtTheEndNeverReachTheShell) {
    const struct {
        const char* name;
        std::string keys;  // typed once the Find field shows; the last one ends the run
        int signal;        // or this ends it
        size_t cursors;    // normal cursors sent from the end's start
    } cases[] = {
        {"Esc in the dialog", "\x1b", 0, 1},
        {"review ended", "old\rnew\r\r\rn", 0, 1},
        {"SIGTERM in the dialog", "", SIGTERM, 0},  // the cursor shows in the Find field
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(bin / "log");
        grepList({"a.txt"});
        auto session = start({TVREPL_PROGRAM, "*.txt"}, tvterm::with(environment(), "TERM=linux"));
        ASSERT_TRUE(session);
        session->alsoAnswer("\x1b[?0c", "\x1b[?6c");
        ASSERT_TRUE(session->waitForText("Find:", waitMs)) << session->dump();
        std::string keys = c.keys;
        const std::string last = keys.empty() ? "" : keys.substr(keys.size() - 1);
        if (!keys.empty()) keys.pop_back();
        if (!keys.empty()) {
            session->send(keys);
            ASSERT_TRUE(session->waitForText("Edit it?", waitMs)) << session->dump();
        }
        session->pump(100);
        const size_t mark = session->rawOutput().size();
        if (c.signal)
            session->kill(c.signal);
        else
            session->send(last);
        tvterm::ExitStatus status = session->waitExit(waitMs);
        if (c.signal)
            EXPECT_EQ(status.signal, c.signal) << tvterm::describe(status);
        else
            EXPECT_TRUE(status.exited && status.code == 0) << tvterm::describe(status);
        session->pump(300);  // answers that come late
        const std::string end = session->rawOutput().substr(mark);
        size_t cursors = 0;
        for (size_t at = end.find("\x1b[?0c"); at != std::string::npos; at = end.find("\x1b[?0c", at + 1))
            ++cursors;
        EXPECT_EQ(cursors, c.cursors) << "the normal cursor at the end";
        EXPECT_EQ(end.find("^["), std::string::npos) << "an answer echoed" << session->dump();
        EXPECT_EQ(session->unreadInput(), "") << "an answer left for the shell";
        expectTerminalGivenBack(*session);
    }
}

// The real search from here on: the stand-ins answer for the compiler and
// the editor only.
class RealSearch : public RunFixture {
protected:
    void SetUp() override {
        RunFixture::SetUp();
        fs::remove(bin / "grep.com");  // found beside the program instead
    }
    // Every name the review offers, each answered with n, until the run
    // ends (waitFor gives up once the program has ended).
    std::vector<std::string> offeredNames(TermSession& session) {
        std::vector<std::string> names;
        for (;;) {
            bool prompt = session.waitFor(
                [&](const TermSession& s) {
                    return (s.contains("Edit it?") &&
                            offeredName(s) != (names.empty() ? "" : names.back())) ||
                           s.contains("No Matches Found");
                },
                waitMs);
            if (!prompt || !session.contains("Edit it?")) break;
            names.push_back(offeredName(session));
            session.send("n");
        }
        return names;
    }
};

// Letters beyond ASCII in a path word reach the Path field and the search
// whole: the search finds the file the user named.
TEST_F(RealSearch, PathWordsKeepTheirLettersBeyondAscii) {
    for (const char* name : {"\xC3\xA9t\xC3\xA9.txt", "caf\xC3\xA9", "na\xC3\xAFve.txt"}) {
        SCOPED_TRACE(name);
        runs::writeFile(work / name, "old\n");
        auto session = start(TVREPL_PROGRAM, {name});
        ASSERT_TRUE(session);
        ASSERT_TRUE(session->waitForText(std::string("Path: ") + name + "  ", waitMs)) << session->dump();
        session->send("old\rnew\r\r\r");
        EXPECT_EQ(offeredNames(*session), std::vector<std::string>{name}) << session->dump();
        expectCleanEnd(*session);
    }
}

// Files named as the front end's temporary files once were are a user's
// files: listed and offered, even with the run's private folder inside the
// searched tree.
TEST_F(RealSearch, NamesOnceTheTemporaryFilesAreListedAndOffered) {
    const std::vector<std::string> names = {"$Q.TXT", "$q.mac", "$q.txt", "sub/$grep.lst"};
    fs::create_directories(work / "sub");
    for (const std::string& name : names) runs::writeFile(work / name, "old\n");
    auto session = start({TVREPL_PROGRAM, "-d", "*"}, tvterm::with(environment(), "TMPDIR=."));
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->waitForText("Find:", waitMs)) << session->dump();
    session->send("old\rnew\r\r\r");
    EXPECT_EQ(offeredNames(*session), names) << session->dump();
    tvterm::ExitStatus status = session->waitExit(waitMs);
    EXPECT_TRUE(status.exited && status.code == 0) << tvterm::describe(status) << session->dump();
    expectTerminalGivenBack(*session);
    ASSERT_FALSE(tempDir().empty()) << log();
    EXPECT_EQ(fs::weakly_canonical(tempDir()).parent_path(), fs::canonical(work))
        << "the private folder was in the searched tree";
    EXPECT_FALSE(fs::exists(tempDir())) << "and is gone";
    // The user's files are as they were.
    for (const std::string& name : names) EXPECT_EQ(runs::readFile(work / name), "old\n") << name;
}

}  // namespace
