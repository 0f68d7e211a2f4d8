// The backend on a pseudo-terminal, read back through libvterm.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/stand_in_files.h"
#include "tests/support/processes.h"
#include "tests/support/term_session.h"
#include "tests/support/table.h"

namespace {

using tvterm::TermSession;

// Puts the probe's path in front of the words, so each test names just the mode it wants. The
// start is checked with EXPECT because gtest's ASSERT macros need a function returning void; a
// failed start therefore still returns null, and callers must ASSERT the pointer before using it.
std::unique_ptr<TermSession> startProbe(const std::vector<std::string>& words,
                                        const tvterm::Environment& env = tvterm::defaultEnvironment(),
                                        const std::string& cwd = {}) {
    std::vector<std::string> argv = {BACKEND_PROBE_PATH};
    argv.insert(argv.end(), words.begin(), words.end());
    tvterm::StartOptions options;
    options.cwd = cwd;
    std::string error;
    auto session = TermSession::start(argv, env, options, &error);
    EXPECT_NE(session, nullptr) << error;
    return session;
}

// While a child program runs: the modes as we found them.
void expectModesAsAtStart(const TermSession& session) {
    // Comparing against an empty string rather than a bool makes a failure print which modes
    // differ.
    EXPECT_EQ(tvterm::termiosDifference(session.initialTermios(), session.termiosOfSlave()), "");
}

TEST(Session, OutputBeforeAnyDrawingLeavesTheTerminalUntouched) {
    auto session = startProbe({"usage"});
    ASSERT_TRUE(session);
    tvterm::ExitStatus status = session->waitExit(5000);
    EXPECT_TRUE(status.exited && status.code == 0) << tvterm::describe(status);
    EXPECT_TRUE(session->contains("usage line"));
    // Looks at the raw bytes, since an escape sequence with no visible effect would not show in
    // the emulated screen.
    EXPECT_EQ(session->rawOutput().find("\x1b["), std::string::npos) << session->dump();
}

TEST(Session, ConsoleTextGoesToTheCursorWhileTheScreenIsOurs) {
    auto session = startProbe({"console"});
    ASSERT_TRUE(session);
    // The line and the "x" after it may come in two writes: wait for both.
    ASSERT_TRUE(session->waitFor([](const TermSession& s) { return s.text(4, 0, 1) == "x"; }, 5000))
        << session->dump();
    EXPECT_TRUE(session->altScreen());
    // The arguments are row, column and length: "Searching......" is nine letters and six dots, 15
    // cells from column 5 of row 3.
    EXPECT_EQ(session->text(3, 5, 15), "Searching......");
    EXPECT_EQ(session->text(0, 0, 3), "ABC");
    session->send("q");
    tvterm::ExitStatus status = session->waitExit(5000);
    EXPECT_TRUE(status.exited && status.code == 0) << tvterm::describe(status);
    EXPECT_FALSE(session->contains("Searching"));  // the normal screen is back
}

TEST(Session, FailureMessageSurvivesTheScreenGivenBack) {
    auto session = startProbe({"fail"});
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->waitForText("before the key", 5000)) << session->dump();
    session->send("q");
    tvterm::ExitStatus status = session->waitExit(5000);
    EXPECT_TRUE(status.exited && status.code == 1) << tvterm::describe(status);
    EXPECT_EQ(tvterm::notGivenBack(*session), "") << session->dump();
    // The message has to be readable after the exit, so it must be on the normal screen; the next
    // check shows that the page drawn before the key did not come along with it.
    EXPECT_TRUE(session->contains("ERROR in String object: memory allocation failure")) << session->dump();
    EXPECT_FALSE(session->contains("before the key"));
    EXPECT_GE(session->bells(), 1);
}

// A stand-in program that says it started, then waits for a "go" file.
struct StandIn {
    ScratchFolder scratch;
    // Built from scratch, so it must stay declared after it: members are initialised in
    // declaration order.
    std::string bin = scratch / "bin";
    tvterm::Environment env;
    StandIn(const std::string& name, int status) {
        makeDirectory(bin);
        // The script sets a PATH of its own because the one it inherits names just the bin folder,
        // where there is no sleep. args.txt and go are relative names, so the session must be
        // started with the scratch folder as its current directory.
        writeFile(bin + "/" + name,
                  "#!/bin/sh\nPATH=/usr/bin:/bin\nprintf '%s\\n' \"$@\" > args.txt\necho child output\n"
                  "while [ ! -e go ]; do sleep 0.02; done\nexit " +
                      std::to_string(status) + "\n",
                  true);
        env = tvterm::with(tvterm::defaultEnvironment(), "PATH=" + bin);
    }
    // The shell creates args.txt before printf fills it, so true means that the program has
    // started.
    bool waitForArgs() {
        return support::waitUntil([this] { return exists(scratch / "args.txt"); }, 5000, 20);
    }
};

struct HandOverCase {
    const char* name;
    bool redirect;
};

class ChildProgram : public ::testing::TestWithParam<HandOverCase> {};

TEST_P(ChildProgram, TerminalHandedOverAndTakenBack) {
    const bool redirect = GetParam().redirect;
    // Status 3 is distinct from success and is what the probe must later show as "result 3".
    StandIn standIn("q.exe", 3);
    auto session =
        startProbe({"child", "q.exe", redirect ? "redirect" : "plain"}, standIn.env, standIn.scratch.path());
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->waitForText("PAGE", 5000)) << session->dump();
    session->send("g");
    ASSERT_TRUE(standIn.waitForArgs());
    // Keeps reading for a moment so that output still on its way reaches the emulated screen
    // before it is checked.
    session->pump(100);

    // While it runs: the modes as we found them; our screen stays only when
    // the child's output goes to a file.
    expectModesAsAtStart(*session);
    EXPECT_EQ(session->altScreen(), redirect) << session->dump();
    // Only the plain run demands a visible cursor; with redirection either state passes.
    EXPECT_TRUE(session->cursorVisible() || redirect);
    // Each word is on its own line and the $(...) is still literal. Had a shell expanded it, touch
    // would have left a file named planted in the scratch folder.
    EXPECT_EQ(readFile(standIn.scratch / "args.txt"), "arg one\n$(touch planted)\n");
    EXPECT_FALSE(exists(standIn.scratch / "planted"));
    if (redirect) {
        EXPECT_EQ(readFile(standIn.scratch / "out.txt"), "child output\n");
    }
    session->send("zz");  // typed while the child runs: not ours afterwards

    // Ends the script's loop at its next look, about 20 ms later. Until this file exists the child
    // cannot finish, so the checks above ran while it was alive.
    writeFile(standIn.scratch / "go", "");
    ASSERT_TRUE(session->waitForText("result 3", 5000)) << session->dump();
    EXPECT_TRUE(session->altScreen());
    EXPECT_EQ(session->text(1, 0, 4), "PAGE");  // the page presented again
    if (!redirect) {
        EXPECT_FALSE(session->contains("child output"));  // the editor's screen is gone
    }
    // Sent once the result is on the screen, so unlike the "zz" it is typed after the child has
    // ended and must be seen as a key.
    session->send("k");
    ASSERT_TRUE(session->waitForText("key k", 5000)) << session->dump();
    session->send("q");
    tvterm::ExitStatus status = session->waitExit(5000);
    EXPECT_TRUE(status.exited && status.code == 0) << tvterm::describe(status);
    EXPECT_EQ(tvterm::notGivenBack(*session), "") << session->dump();
}

INSTANTIATE_TEST_SUITE_P(Outputs, ChildProgram,
                         ::testing::Values(HandOverCase{"editor", false}, HandOverCase{"redirected", true}),
                         support::RowName{});

// The names in a folder.
std::vector<std::string> entries(const std::string& folder) {
    // Does not descend into subfolders, and directory_iterator promises no order, so compare the
    // result only with lists of at most one name.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

TEST(Session, SigtermReachesTheChildCleansUpAndGivesTheTerminalBack) {
    ScratchFolder scratch;
    std::string bin = scratch / "bin", tmp = scratch / "tmp";
    makeDirectory(bin);
    makeDirectory(tmp);
    // HUP is ignored so that a hangup cannot end the script before TERM is recorded. A shell runs
    // a trap once its foreground command returns, hence the many short sleeps: TERM is handled
    // within about 20 ms, and 250 turns of 0.02 s end the script after some 5 seconds if no signal
    // comes.
    writeFile(bin + "/grep.com",
              "#!/bin/sh\nPATH=/usr/bin:/bin\ntrap '' HUP\ntrap 'echo TERM > got-term; exit 0' TERM\ntouch "
              "started\n"
              "i=0; while [ $i -lt 250 ]; do sleep 0.02; i=$((i+1)); done\n",
              true);
    auto session =
        startProbe({"terminate", "grep"},
                   tvterm::with(tvterm::with(tvterm::defaultEnvironment(), "PATH=" + bin), "TMPDIR=" + tmp),
                   scratch.path());
    ASSERT_TRUE(session);
    // The script touches this file after setting its traps, so the signal sent below cannot arrive
    // too early to be recorded.
    ASSERT_TRUE(session->waitFor([&](const TermSession&) { return exists(scratch / "started"); }, 5000))
        << session->dump();
    EXPECT_TRUE(session->altScreen());
    // The run's private folder, with its file in it.
    const std::vector<std::string> folders = entries(tmp);
    // An ASSERT, because folders[0] is read next.
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(entries(tmp + "/" + folders[0]), std::vector<std::string>{"temp.txt"});
    session->kill(SIGTERM);
    tvterm::ExitStatus status = session->waitExit(5000);
    // The probe must die of the signal itself; cleaning up and then exiting with a status would
    // not pass.
    EXPECT_TRUE(status.ended && status.signal == SIGTERM) << tvterm::describe(status);
    // The child writes its file in its own time, possibly after the probe has gone, so this polls
    // for up to 2 seconds.
    EXPECT_TRUE(support::waitUntil([&] { return exists(scratch / "got-term"); }, 2000, 20));
    EXPECT_EQ(entries(tmp), std::vector<std::string>{});
    EXPECT_EQ(tvterm::notGivenBack(*session), "") << session->dump();
}

// On a stop the terminal goes back and comes back repainted. (Here the probe
// leads its own session, so the kernel does not really stop it: what shows
// is the give-back and the retake.)
TEST(Session, StopGivesTheTerminalBackAndContinuingTakesItAgain) {
    auto session = startProbe({"console"});
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->waitForText("Searching......", 5000)) << session->dump();
    // Marks the end of the output so far, so that the switch to the alternate screen made at the
    // start cannot satisfy the search below.
    const size_t before = session->rawOutput().size();
    // Clears the emulated screen without the probe knowing. Without this the old text would still
    // be there and the next wait would succeed with no repaint.
    session->emulate("\x1b[2J");  // the page lost, as a shell would overwrite it
    session->kill(SIGTSTP);
    ASSERT_TRUE(session->waitForText("Searching......", 5000)) << session->dump();
    const std::string after = session->rawOutput().substr(before);
    const size_t left = after.find("\x1b[?1049l"), back = after.find("\x1b[?1049h");
    EXPECT_NE(left, std::string::npos) << session->dump();
    EXPECT_NE(back, std::string::npos) << session->dump();
    // ?1049l leaves the alternate screen and ?1049h enters it, so this order means given back
    // first, then taken again.
    EXPECT_LT(left, back);
    EXPECT_TRUE(session->altScreen());
    EXPECT_EQ(session->text(0, 0, 3), "ABC");
    session->send("q");
    tvterm::ExitStatus status = session->waitExit(5000);
    EXPECT_TRUE(status.exited && status.code == 0) << tvterm::describe(status);
    EXPECT_EQ(tvterm::notGivenBack(*session), "") << session->dump();
}

TEST(Session, SpeakerSwitchedOnIsOneBeep) {
    auto session = startProbe({"beep"});
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->waitForText("BEEP", 5000)) << session->dump();
    // Reads on for 200 ms so that a bell arriving after the text is counted too.
    session->pump(200);
    EXPECT_EQ(session->bells(), 2);
    session->send("q");
    EXPECT_TRUE(session->waitExit(5000).exited);
}

}  // namespace
