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
using support::readFile;
using support::writeFile;

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class AppEndToEnd : public RunFixture {};

// The capital -WI on the command line has to appear as "wi" in the Mode field. The finder has no
// Put field, which is why its Mode row is 7 and not 9.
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
        // The corner is one screen cell but three bytes of UTF-8, hence the substring of length 3.
        EXPECT_EQ(top.substr(0, 3), "\u250C") << "a single frame";
        EXPECT_NE(top.find(std::string("\u2500") + c.title + "\u2500"), std::string::npos);
        EXPECT_NE(session->rowText(3).find("\u2502 Find: "), std::string::npos);
        EXPECT_NE(session->find("Path: *.TXT"), std::nullopt);
        EXPECT_EQ(tvterm::pcAttribute(session->cell(2, 0)), c.normal);
        EXPECT_EQ(tvterm::pcAttribute(session->cell(3, 2)), c.normal) << "label";
        // Column 8 is where a value begins: frame, blank, the five characters of "Mode:", and
        // another blank take columns 0 to 7. The cursor check below relies on the same layout in
        // the Find row.
        EXPECT_EQ(tvterm::pcAttribute(session->cell(c.modeRow, 8)), 0x1B) << "value";
        EXPECT_EQ(tvterm::pcAttribute(session->cell(0, 0)), 0x07);
        EXPECT_EQ(session->cursorRow(), 3);
        EXPECT_EQ(session->cursorCol(), 8);
        EXPECT_TRUE(session->altScreen());
        session->send(tvterm::keys::esc);
        expectCleanEnd(*session);
        // Leaving the dialog with Esc must not have started a search.
        EXPECT_TRUE(callsOf("grep.com").empty());
    }
}

TEST_F(AppEndToEnd, HostileTextsReachTheCompanionsAsOneWord) {
    // Quotes, command substitution, a pipe and a redirection in one text: if a shell ever
    // interpreted it, the files pwned, pwned2 or out could appear in the work folder, which the
    // last check looks for.
    const std::string text = "\"a'b\" $(touch pwned) `touch pwned2`; | > out % \\x";
    grepList({"my file.txt", "-dash.txt", "b.txt", "caf\xC3\xA9.txt"});
    auto session = start(TVREPL_PROGRAM, {"-WI", "*.TXT", "SUB/*.C"});
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->waitForText("Find:", waitMs));
    session->send(text + "\r");
    session->send("new $(x)\r");
    session->send("\r\r");  // path and mode from the command line
    // Waiting for a name before answering ties the key to that file; the prompt text alone is the
    // same for the whole review.
    ASSERT_TRUE(session->waitForText("my file.txt", waitMs)) << session->dump();
    EXPECT_NE(session->find("Edit it? Y/N,   Esc to Quit All"), std::nullopt);
    session->send("y");
    ASSERT_TRUE(session->waitForText("-dash.txt", waitMs)) << session->dump();
    session->send("Y");
    ASSERT_TRUE(session->waitForText("b.txt", waitMs)) << session->dump();
    // The one refusal, which is why four listed names give only three editor runs.
    session->send("n");
    // A UTF-8 name is shown as itself, and reaches the editor as its bytes.
    ASSERT_TRUE(session->waitForText("caf\xC3\xA9.txt", waitMs)) << session->dump();
    session->send("y");
    expectCleanEnd(*session);

    auto grep = callsOf("grep.com");
    ASSERT_EQ(grep.size(), 1u) << log();
    // The mode "wi" and the l that asks for names only are joined into one option word, followed
    // by the text as a single word and one word for each path pattern.
    EXPECT_EQ(grep[0], (std::vector<std::string>{"-wil", text, "*.TXT", "SUB/*.C"}));
    EXPECT_NE(log().find("cwd:" + work.string()), std::string::npos);
    // The text sits between plain quotes in the macro, with its own quotes and backslash
    // unchanged.
    EXPECT_NE(log().find("macro:@0  MacroBegin FindReplace \"" + text +
                         "\" Return \"new $(x)\" Return \"wi\" Return\n"),
              std::string::npos)
        << log();
    // The temporary files are in a private folder, not the user's.
    const std::string temp = tempDir().string();
    ASSERT_FALSE(temp.empty());
    // A nonzero result means that the temporary path does not begin with the work folder's path.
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

// Seven names but six answers: Esc at f6 ends the review, so f7 is never offered. Upper and lower
// case count alike for both Y and N.
TEST_F(AppEndToEnd, ReviewAnswers) {
    grepList({"f1", "f2", "f3", "f4", "f5", "f6", "f7"});
    auto session = start(TVSEEK_PROGRAM, {"*"});
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->waitForText("Find:", waitMs));
    // The finder asks for text, path and mode, so three Returns are enough; the replace program
    // needs four.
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
                // The blanks around the name make it match as a whole word, and the row check ties
                // it to the place where the review shows the current file.
                auto at = s.find(std::string(" ") + step.shown + " ");
                return at && at->first == 5 && s.contains("View it?");
            },
            waitMs))
            << step.shown << session->dump();
        session->sendAfter(50, step.keys);
    }
    expectCleanEnd(*session);
    std::vector<std::string> edited;
    // The first word of an editor call is the file; the macro option comes after it.
    for (const auto& call : callsOf("q.exe")) edited.push_back(call.at(0));
    EXPECT_EQ(edited, (std::vector<std::string>{"f1", "f2", "f5"}));
    ASSERT_EQ(callsOf("grep.com").size(), 1u);
    // With an empty mode the option word is just -l. One call in total also shows that the review
    // works from the first list and does not search again.
    EXPECT_EQ(callsOf("grep.com")[0], (std::vector<std::string>{"-l", "word", "*"}));
}

// Every failure shows its message and the run still ends with status 0.
TEST_F(AppEndToEnd, FailuresShowTheirMessageAndEndWithZero) {
    // The first two failures and the empty result come before the review, so only the editor's
    // failure needs an answer at the prompt. A list that names nothing but $q.txt, the run's own
    // macro text, counts as no match.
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
        // The cases share one bin folder. A status left by an earlier case would fail the run at
        // the wrong tool, for instance at grep.com while the compiler's message is awaited.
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
        // A plain expectation, so that the end of the run is still checked when the message does
        // not come.
        EXPECT_TRUE(session->waitForText(c.message, waitMs)) << session->dump();
        expectCleanEnd(*session);
    }
}

// A copy of the program far from its install finds only what PATH names.
TEST_F(AppEndToEnd, AMissingToolIsNamed) {
    fs::path copy = root / "tvrepl";
    fs::copy_file(TVREPL_PROGRAM, copy);
    // The other tools stay in place, so the message has to name this one.
    fs::remove(bin / "q.exe");
    auto session = start(copy.c_str(), {});
    ASSERT_TRUE(session);
    EXPECT_TRUE(session->waitForText("Couldn't find Q.exe, Please put it in the computer's path.", waitMs))
        << session->dump();
    // No key has been sent: the run ends by itself after the message, before any search.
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
        // The switch to the alternate screen is a control sequence and leaves no text in the
        // cells, so it has to be looked for in the raw bytes.
        EXPECT_EQ(session->rawOutput().find("\x1b[?1049h"), std::string::npos) << "no alternate screen";
    }
}

// q.exe as the front end sees it through its report file: with
// TVREPL_CONFIRM=all it replaces every "old" by "new" without a word (a name
// starting with "ro" it refuses as read-only); otherwise it stands for an
// editor the user changes the file in. Each run logs its file, its
// TVREPL_CONFIRM and its standard input to bin/runs.
const char* const reportingEditor = R"SH(#!/bin/sh
file=$1
printf '%s|%s|%s\n' "$file" "${TVREPL_CONFIRM-}" "$(readlink /proc/$$/fd/0)" >> "$STANDIN_DIR/runs"
[ -f "$STANDIN_DIR/slow-$file" ] && sleep "$(cat "$STANDIN_DIR/slow-$file")"
if [ "${TVREPL_CONFIRM-}" = all ]; then
  case $file in
    ro*) line="refused read-only" ;;
    *) line="replaced $(grep -o old "$file" | wc -l)"; sed -i 's/old/new/g' "$file" ;;
  esac
else
  printf 'by hand\n' >> "$file"
  line=editor
fi
if [ -n "${TVREPL_REPORT-}" ] && [ -f "$TVREPL_REPORT" ] && [ ! -L "$TVREPL_REPORT" ]; then
  printf '%s\n' "$line" >> "$TVREPL_REPORT"
fi
)SH";

class AllTheRest : public RunFixture {
protected:
    void SetUp() override {
        // Has to come first: the base class prepares bin, and the editor written next replaces the
        // q.exe there.
        RunFixture::SetUp();
        support::writeExecutable(bin / "q.exe", reportingEditor);
    }
    // Makes the names both the search result and real files in the work folder, since a listed
    // name that does not exist is skipped in the review.
    void files(const std::vector<std::string>& names, const std::string& content) {
        grepList(names);
        for (const std::string& n : names) writeFile(work / n, content);
    }
    std::string content(const std::string& name) const { return readFile(work / name); }
    // file|TVREPL_CONFIRM|standard input, one a run.
    std::vector<std::string> editorRuns() const {
        // Lines come in the order of the runs. When no editor ran, the result is empty, which the
        // test of a refused "A" relies on.
        std::vector<std::string> lines;
        std::istringstream in(readFile(bin / "runs"));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // What the program wrote once the terminal was given back.
    static std::string afterTheScreen(const TermSession& session) {
        const std::string& out = session.rawOutput();
        // The last switch back counts, because the screen may be left more than once in a run.
        // Without any switch the whole output is returned, so a failed check still has something
        // to print.
        size_t left = out.rfind("\x1b[?1049l");
        return left == std::string::npos ? out : out.substr(left);
    }
    bool waitForOffer(TermSession& session, const std::string& name, const std::string& count) {
        // Name, count and prompt are tested on the same screen state; waiting for them one after
        // another could accept parts of two different offers.
        return session.waitFor(
            [&](const TermSession& s) {
                return s.contains(" " + name + " ") && s.contains(count) && s.contains("Edit it? Y/N");
            },
            waitMs);
    }
};

// Y for two files, then A and Y: every later file replaced exactly, with
// no editor and no terminal, and the summary on standard error at the end.
TEST_F(AllTheRest, ReplacesEveryLaterFileAndSaysWhatChanged) {
    files({"f1", "f2", "gone", "f3", "f4", "ro5", "f6"}, "old and old\n");
    // Removed after the list was made, so the search still reports it and the review has to notice
    // that it is gone.
    fs::remove(work / "gone");
    auto session = start(TVREPL_PROGRAM, {"*"});
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->waitForText("Find:", waitMs));
    // Text, replacement, then two Returns that accept the path and the empty mode.
    session->send("old\rnew\r\r\r");
    ASSERT_TRUE(waitForOffer(*session, "f1", " 1 of 7 ")) << session->dump();
    EXPECT_TRUE(session->contains(" A: all the rest ")) << session->dump();
    session->send("y");
    ASSERT_TRUE(waitForOffer(*session, "f2", " 2 of 7 ")) << session->dump();
    session->send("Y");
    ASSERT_TRUE(waitForOffer(*session, "f3", " 3 of 6 "))
        << "the skipped name is off the total" << session->dump();
    session->send("A");
    // The file on offer is included: f3, f4, ro5 and f6 make four.
    ASSERT_TRUE(session->waitForText("Replace in all 4 remaining files? Y/N", waitMs)) << session->dump();
    session->send("Y");
    expectCleanEnd(*session);

    // The terminal's name differs from run to run, so it is taken from the first run, after the
    // last bar, and then expected for f2 as well. The guard avoids indexing an empty list when no
    // editor ran.
    const std::string tty =
        editorRuns().empty() ? "" : editorRuns()[0].substr(editorRuns()[0].rfind('|') + 1);
    EXPECT_TRUE(tty == "/dev/tty" || tty.rfind("/dev/pts/", 0) == 0)
        << tty << ": the editor runs get the terminal";
    // The first two runs have an empty TVREPL_CONFIRM and the terminal as input. From f3 on the
    // editor is told to confirm everything and reads from /dev/null, so it cannot take keys meant
    // for the front end.
    EXPECT_EQ(editorRuns(),
              (std::vector<std::string>{"f1||" + tty, "f2||" + tty, "f3|all|/dev/null", "f4|all|/dev/null",
                                        "ro5|all|/dev/null", "f6|all|/dev/null"}));
    EXPECT_EQ(content("f1"), "old and old\nby hand\n");
    for (const char* replaced : {"f3", "f4", "f6"}) EXPECT_EQ(content(replaced), "new and new\n") << replaced;
    EXPECT_EQ(content("ro5"), "old and old\n");
    // Five files changed are f1 and f2 by hand plus f3, f4 and f6 by replacement. Only those three
    // have counted occurrences, two in each, which gives "6 occurrences replaced in 3 of them".
    // The refused file is missing from the list of names, and the terminal turns each line feed
    // into CR LF.
    EXPECT_NE(afterTheScreen(*session).find("tvrepl: 5 files changed, 6 occurrences replaced in 3 of them\r\n"
                                            "tvrepl: 1 skipped: gone since the search\r\n"
                                            "tvrepl: 1 refused: read-only\r\n"
                                            "f1\r\nf2\r\nf3\r\nf4\r\nf6\r\n"),
              std::string::npos)
        << afterTheScreen(*session);
}

// A, then anything but Y: the prompt comes back and nothing is written;
// a run that changed nothing prints no summary.
TEST_F(AllTheRest, AThenNChangesNothing) {
    files({"f1", "f2"}, "old\n");
    auto session = start(TVREPL_PROGRAM, {"*"});
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->waitForText("Find:", waitMs));
    session->send("old\rnew\r\r\r");
    ASSERT_TRUE(waitForOffer(*session, "f1", " 1 of 2 ")) << session->dump();
    session->send("A");
    ASSERT_TRUE(session->waitForText("Replace in all 2 remaining files? Y/N", waitMs)) << session->dump();
    session->send("N");
    // The question must be gone and the full prompt back on one and the same screen; only then is
    // the Esc below an answer to the prompt and not to the question.
    ASSERT_TRUE(session->waitFor(
        [](const TermSession& s) {
            return !s.contains("Replace in") && s.contains("Edit it? Y/N,   Esc to Quit All");
        },
        waitMs))
        << session->dump();
    session->send("\x1b");
    expectCleanEnd(*session);
    EXPECT_TRUE(editorRuns().empty());
    EXPECT_EQ(content("f1"), "old\n");
    EXPECT_EQ(content("f2"), "old\n");
    EXPECT_EQ(afterTheScreen(*session).find("tvrepl:"), std::string::npos) << afterTheScreen(*session);
}

// Esc typed while a file is being replaced: that file is finished, no later
// one is begun.
TEST_F(AllTheRest, EscStopsAfterTheCurrentFile) {
    files({"f1", "f2", "f3"}, "old\n");
    // Makes the editor sleep for one second before it touches f2, which leaves time for Esc to
    // arrive while that file is in progress.
    script("slow-f2", "1");
    auto session = start(TVREPL_PROGRAM, {"*"});
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->waitForText("Find:", waitMs));
    session->send("old\rnew\r\r\r");
    ASSERT_TRUE(waitForOffer(*session, "f1", " 1 of 3 ")) << session->dump();
    session->send("a");
    ASSERT_TRUE(session->waitForText("Replace in all 3 remaining files? Y/N", waitMs)) << session->dump();
    session->send("y");
    // Esc must not be sent before f2 is shown as current; sent earlier, it could stop the run
    // after f1 and the expected counts would be wrong.
    ASSERT_TRUE(session->waitFor(
        [](const TermSession& s) { return s.contains(" 2 of 3 ") && s.contains(" f2 "); }, waitMs))
        << session->dump();
    EXPECT_TRUE(session->contains("Replacing in all the rest,   Esc to stop")) << session->dump();
    session->send("\x1b");
    expectCleanEnd(*session);
    EXPECT_EQ(editorRuns(), (std::vector<std::string>{"f1|all|/dev/null", "f2|all|/dev/null"}));
    // The replacement was made after the sleep, so this shows that Esc let the running editor
    // finish.
    EXPECT_EQ(content("f2"), "new\n");
    EXPECT_EQ(content("f3"), "old\n");
    // Each of the two files held one "old". Since both were changed by replacement, the summary
    // has no "in 2 of them" part, unlike a run that also has edits by hand. The file never begun
    // is counted on a line of its own.
    EXPECT_NE(afterTheScreen(*session).find("tvrepl: 2 files changed, 2 occurrences replaced\r\n"
                                            "tvrepl: 1 not reached: stopped with Esc\r\nf1\r\nf2\r\n"),
              std::string::npos)
        << afterTheScreen(*session);
}

}  // namespace
