// Whole runs under faults: signals at every stage, companions that die or
// cannot write, a terminal that changes size, odd standard input and TERM,
// too little memory. Whatever happens, the terminal comes back as it was,
// nothing of ours is left in the folder, and the run never hangs.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "tests/support/run_fixture.h"

namespace runs {
namespace {

// The stages a run can be stopped at. `prepare` scripts the stand-ins before
// the start; `reach` drives the run there; `temps` are the files of ours
// that exist at that moment; `child` the stand-in then running, if any, and
// `childModes` the terminal modes it sets for itself, as an editor does.
struct Stage {
    const char* name;
    std::vector<const char*> temps;
    const char* child;
    const char* childModes;
};

const Stage stages[] = {
    {"dialog", {}, nullptr, nullptr},
    {"review", {"$grep.lst", "$q.txt", "$q.mac"}, nullptr, nullptr},
    {"editor", {"$grep.lst", "$q.txt", "$q.mac"}, "q.exe", nullptr},
    {"compiler", {"$grep.lst", "$q.txt"}, "qmac.exe", nullptr},
    {"rawEditor", {"$grep.lst", "$q.txt", "$q.mac"}, "q.exe", "raw -echo"},
};

class Signals : public RunFixture, public ::testing::WithParamInterface<std::tuple<int, int>> {
protected:
    void stopAt(const Stage& stage, int sig) {
        SCOPED_TRACE(std::string(stage.name) + " " + strsignal(sig));
        grepList({"a.txt", "b.txt"});
        if (stage.child) script(std::string(stage.child) + ".sleep", "30");
        if (stage.childModes) script(std::string(stage.child) + ".stty", stage.childModes);
        auto session = start(TVREPL_PROGRAM, {"*.txt"});
        ASSERT_TRUE(session);
        ASSERT_TRUE(session->waitForText("Find:", waitMs)) << session->dump();
        if (std::string(stage.name) == "dialog") {
            session->send("half typed");
            ASSERT_TRUE(session->waitForText("half typed", waitMs)) << session->dump();
        } else {
            session->send("text\r\r\r\r");
            if (std::string(stage.name) != "compiler") {
                ASSERT_TRUE(session->waitForText("Edit it?", waitMs)) << session->dump();
                if (stage.child) session->send("y");
            }
        }
        if (stage.child) {
            ASSERT_TRUE(waitForLog(std::string("running:") + stage.child, waitMs)) << log();
        }
        if (!stage.temps.empty()) {
            // The review's files exist before any stand-in saw the folder:
            // find it from the compiler's run.
            ASSERT_TRUE(waitForLog("tmp:", waitMs)) << log();
            for (const char* temp : stage.temps) ASSERT_TRUE(fs::exists(tempDir() / temp)) << temp;
        }
        ASSERT_TRUE(session->altScreen());

        session->kill(sig);
        tvterm::ExitStatus status = session->waitExit(waitMs);
        EXPECT_TRUE(status.ended && !status.exited && status.signal == sig)
            << tvterm::describe(status) << session->dump();
        expectTerminalGivenBack(*session);
        expectNoTempFiles();
        if (stage.child) {
            EXPECT_TRUE(waitGone(pidOf(stage.child), 3000)) << stage.child << " still running";
        }
    }
};

TEST_P(Signals, TerminalGivenBackTempFilesErasedAndTheSignalReported) {
    auto [sig, stageIndex] = GetParam();
    stopAt(stages[stageIndex], sig);
}

INSTANTIATE_TEST_SUITE_P(AtEveryStage, Signals,
                         ::testing::Combine(::testing::Values(SIGTERM, SIGHUP),
                                            ::testing::Range(0, static_cast<int>(std::size(stages)))),
                         [](const auto& p) {
                             return std::string(std::get<0>(p.param) == SIGTERM ? "Term_" : "Hup_") +
                                    stages[std::get<1>(p.param)].name;
                         });

// The search program writes the list through our redirection, so the list
// exists while it runs; a signal then must not leave it behind.
TEST_F(RunFixture, SignalWhileTheSearchRunsLeavesNoList) {
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        fs::remove(bin / "log");
        script("grep.com.sleep", "30");
        auto session = start(TVREPL_PROGRAM, {"*.txt"});
        ASSERT_TRUE(session);
        ASSERT_TRUE(session->waitForText("Find:", waitMs)) << session->dump();
        session->send("text\r\r\r\r");
        ASSERT_TRUE(waitForLog("running:grep.com", waitMs)) << log();
        ASSERT_TRUE(fs::exists(tempDir() / "$grep.lst"));
        pid_t search = pidOf("grep.com");
        session->kill(sig);
        tvterm::ExitStatus status = session->waitExit(waitMs);
        EXPECT_EQ(status.signal, sig) << tvterm::describe(status);
        expectTerminalGivenBack(*session);
        expectNoTempFiles();
        EXPECT_TRUE(waitGone(search, 3000)) << "the search still runs";
    }
}

TEST_F(RunFixture, AnEditorKilledByASignalIsAFailedRun) {
    for (const char* sig : {"KILL", "SEGV", "INT"}) {
        SCOPED_TRACE(sig);
        fs::remove(bin / "log");
        grepList({"a.txt", "b.txt"});
        script("q.exe.signal", sig);
        auto session = start(TVREPL_PROGRAM, {"*.txt"});
        ASSERT_TRUE(session);
        ASSERT_TRUE(session->waitForText("Find:", waitMs)) << session->dump();
        session->send("text\r\r\r\r");
        ASSERT_TRUE(session->waitForText("Edit it?", waitMs)) << session->dump();
        session->send("y");
        EXPECT_TRUE(session->waitForText("Couldn't run QEdit.exe", waitMs)) << session->dump();
        expectCleanEnd(*session);
        // The walk ended there: b.txt was never offered.
        EXPECT_EQ(callsOf("q.exe").size(), 1u);
    }
}

// The temporary files are ours alone: whatever has their names in the
// folder (a link to a file of the user's, a hard link, the user's own or
// read-only file, a FIFO, a link to /dev/zero), a folder we may not write
// and a umask that lets nobody write, the run searches and reviews as usual
// and leaves every planted thing and its target as it was.
TEST_F(RunFixture, TheFolderAndItsNamesAreNeverUsedForTemporaryFiles) {
    struct Case {
        const char* how;
        bool needsPermissions;  // root writes anywhere
    } cases[] = {{"planted names", false}, {"read-only folder", true}, {"umask 0222", false}};
    const char* const temps[] = {"$grep.lst", "$q.txt", "$q.mac"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        if (c.needsPermissions && geteuid() == 0) continue;
        fs::remove(bin / "log");
        std::string what = c.how;
        writeFile(root / "target", "the user's file\n");
        grepList({"a.txt"});
        if (what == "planted names") {
            fs::create_symlink(root / "target", work / "$grep.lst");
            fs::create_hard_link(root / "target", work / "$q.txt");
            ASSERT_EQ(mkfifo((work / "$q.mac").c_str(), 0600), 0);
        }
        mode_t previousMask = umask(what == "umask 0222" ? 0222 : umask(0));
        auto session = start(TVREPL_PROGRAM, {"*.txt"});
        umask(previousMask);
        ASSERT_TRUE(session);
        ASSERT_TRUE(session->waitForText("Find:", waitMs)) << session->dump();
        if (what == "read-only folder") fs::permissions(work, fs::perms::owner_read | fs::perms::owner_exec);
        session->send("text\r\r\r\r");
        ASSERT_TRUE(session->waitForText("Edit it?", waitMs)) << session->dump();
        session->send("y");
        ASSERT_TRUE(waitForLog("== q.exe", waitMs)) << log();
        tvterm::ExitStatus status = session->waitExit(waitMs);
        EXPECT_TRUE(status.exited && status.code == 0) << tvterm::describe(status) << session->dump();
        expectTerminalGivenBack(*session);
        fs::permissions(work, fs::perms::owner_all, fs::perm_options::add);
        EXPECT_EQ(readFile(root / "target"), "the user's file\n");
        EXPECT_EQ(callsOf("q.exe").size(), 1u);
        EXPECT_EQ(log().find("exists:$grep.lst\nexists:$q.txt\nexists:$q.mac"),
                  log().rfind("exists:$grep.lst\nexists:$q.txt\nexists:$q.mac"))
            << "the editor saw the three files once";
        EXPECT_NE(log().find("exists:$q.mac"), std::string::npos) << log();
        if (what == "planted names") {
            EXPECT_TRUE(fs::is_symlink(work / "$grep.lst"));
            EXPECT_EQ(fs::hard_link_count(work / "$q.txt"), 2u);
            EXPECT_TRUE(fs::is_fifo(work / "$q.mac"));
            for (const char* temp : temps) fs::remove(work / temp);
        }
        expectNoTempFiles();
    }
}

// Other planted names: the user's own (read-only) files and a link to
// /dev/zero, which once hung the run.
TEST_F(RunFixture, PlantedFilesOfEveryKindStayAsTheyWere) {
    grepList({"a.txt"});
    writeFile(work / "$grep.lst", "the user's list\n");
    writeFile(work / "$q.txt", "the user's macro text\n");
    fs::permissions(work / "$q.txt", fs::perms::owner_read);
    fs::create_symlink("/dev/zero", work / "$q.mac");
    auto session = start(TVREPL_PROGRAM, {"*.txt"});
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->waitForText("Find:", waitMs)) << session->dump();
    session->send("text\r\r\r\r");
    ASSERT_TRUE(session->waitForText("Edit it?", waitMs)) << session->dump();
    session->send("n");
    tvterm::ExitStatus status = session->waitExit(waitMs);
    EXPECT_TRUE(status.exited && status.code == 0) << tvterm::describe(status) << session->dump();
    EXPECT_EQ(readFile(work / "$grep.lst"), "the user's list\n");
    EXPECT_EQ(readFile(work / "$q.txt"), "the user's macro text\n");
    EXPECT_EQ(fs::read_symlink(work / "$q.mac"), "/dev/zero");
    EXPECT_NE(log().find("macro:@0  MacroBegin FindReplace \"text\""), std::string::npos) << log();
}

// A whole run, from the dialog through a Y, an N and the finish, leaves the
// folder it searched exactly as it was: no name added or removed, no file
// written, the declined one included (the stand-in editor writes nothing).
TEST_F(RunFixture, ARunLeavesTheSearchedFolderAsItWas) {
    grepList({"a.txt", "b.txt"});
    const std::vector<std::string> before = support::folderSnapshot(work);
    auto session = start(TVREPL_PROGRAM, {"*.txt"});
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->waitForText("Find:", waitMs)) << session->dump();
    session->send("text\rnew\r\r\r");
    ASSERT_TRUE(session->waitForText("Edit it?", waitMs)) << session->dump();
    session->send("y");
    ASSERT_TRUE(waitForLog("== q.exe", waitMs)) << log();
    ASSERT_TRUE(session->waitForText("Edit it?", waitMs)) << session->dump();
    session->send("n");
    expectCleanEnd(*session);
    EXPECT_EQ(callsOf("q.exe").size(), 1u);
    EXPECT_EQ(support::folderSnapshot(work), before);
}

// A TMPDIR that cannot hold the private folder (gone, or a relative name
// that reads as an option and is not there): the folder goes under /tmp and
// the run goes on as usual.
TEST_F(RunFixture, APrivateFolderTmpdirCannotHoldGoesUnderTmp) {
    for (const std::string& tmpdir : {(root / "no-such-folder").string(), std::string("-x")}) {
        SCOPED_TRACE(tmpdir);
        fs::remove(bin / "log");
        grepList({});
        auto session = start({TVREPL_PROGRAM, "*.txt"}, tvterm::with(environment(), "TMPDIR=" + tmpdir));
        ASSERT_TRUE(session);
        ASSERT_TRUE(session->waitForText("Find:", waitMs)) << session->dump();
        session->send("text\r\r\r\r");
        EXPECT_TRUE(session->waitForText("No Matches Found", waitMs)) << session->dump();
        expectCleanEnd(*session);
        EXPECT_NE(log().find("tmp:/tmp/tvrepl-"), std::string::npos) << log();
        EXPECT_EQ(session->screenText().find("cannot make a private folder"), std::string::npos)
            << session->dump();
    }
}

// The window changes size while the program waits for a key: the page is
// presented again whole (clipped while small), and what was typed is kept.
TEST_F(RunFixture, ResizedTerminalShowsThePageAgain) {
    grepList({"a.txt", "b.txt"});
    auto session = start(TVREPL_PROGRAM, {"*.txt"});
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->waitForText("Find:", waitMs)) << session->dump();
    session->send("typed");
    ASSERT_TRUE(session->waitForText("typed", waitMs)) << session->dump();
    std::string dialog = session->screenText();

    // The emulator forgets its cells first, so only a new presentation can
    // bring them back.
    session->emulate("\x1b[2J");
    session->resize(40, 12);
    ASSERT_TRUE(session->waitForText("Find: typed", waitMs)) << session->dump();
    session->emulate("\x1b[2J");
    session->resize(80, 25);
    ASSERT_TRUE(session->waitFor([&](const TermSession& s) { return s.screenText() == dialog; }, waitMs))
        << "the page at its full size again" << session->dump();
    session->send(" more\r");
    session->send("put\r\r\r");
    ASSERT_TRUE(session->waitForText("Edit it?", waitMs)) << session->dump();
    std::string review = session->screenText();

    session->emulate("\x1b[2J");
    session->resize(100, 30);
    ASSERT_TRUE(session->waitFor(
        [](const TermSession& s) { return s.contains("Edit it? Y/N") && s.contains("a.txt"); }, waitMs))
        << session->dump();
    session->emulate("\x1b[2J");
    session->resize(80, 25);
    ASSERT_TRUE(session->waitFor([&](const TermSession& s) { return s.screenText() == review; }, waitMs))
        << session->dump();
    session->send("n");
    ASSERT_TRUE(session->waitForText("b.txt", waitMs)) << session->dump();
    session->send("n");
    expectCleanEnd(*session);
    ASSERT_EQ(callsOf("grep.com").size(), 1u);
    EXPECT_EQ(callsOf("grep.com")[0].at(1), "typed more");
}

// Standard input closed or elsewhere: the screen and keys go through the
// controlling terminal, so the run works as usual.
TEST_F(RunFixture, StandardInputClosedOrNotATerminal) {
    for (const char* redirect : {"exec 0<&-; exec \"$@\"", "exec \"$@\" < /dev/null"}) {
        SCOPED_TRACE(redirect);
        auto session = start({"/bin/sh", "-c", redirect, "sh", TVREPL_PROGRAM, "*.txt"}, environment());
        ASSERT_TRUE(session);
        ASSERT_TRUE(session->waitForText("Find:", waitMs)) << session->dump();
        session->send("\x1b");
        expectCleanEnd(*session);
    }
}

// A terminal we know nothing of: a message and a nonzero status, or a
// screen that works; never a hang.
TEST_F(RunFixture, UnknownOrMissingTerm) {
    for (const char* term : {"TERM", "TERM=dumb", "TERM=no-such-terminal"}) {
        SCOPED_TRACE(term);
        auto session = start({TVREPL_PROGRAM, "*.txt"}, tvterm::with(environment(), term));
        ASSERT_TRUE(session);
        bool screen = session->waitForText("Find:", 3000);
        if (screen) {
            // A terminal without colours gets the monochrome attributes.
            if (std::string(term) == "TERM=dumb") {
                int frame = tvterm::pcAttribute(session->cell(2, 0));
                EXPECT_TRUE(frame == 0x07 || frame == 0x0F || frame == 0x70) << frame << session->dump();
            }
            session->send("\x1b");
            expectCleanEnd(*session);
        } else {
            tvterm::ExitStatus status = session->waitExit(waitMs);
            EXPECT_TRUE(status.exited && status.code != 0) << tvterm::describe(status) << session->dump();
            EXPECT_NE(session->screenText().find("tvrepl"), std::string::npos) << session->dump();
            expectTerminalGivenBack(*session);
        }
    }
}

TEST_F(RunFixture, NoControllingTerminalIsAClearMessage) {
    for (const char* program : {TVREPL_PROGRAM, TVSEEK_PROGRAM}) {
        tvterm::DetachedRun run =
            tvterm::runDetached({program, "*.txt"}, environment(), waitMs, work.string());
        EXPECT_TRUE(run.status.exited && run.status.code != 0) << tvterm::describe(run.status);
        EXPECT_NE(run.err.find("terminal"), std::string::npos) << run.err;
        expectNoTempFiles();
    }
}

#if defined(__SANITIZE_ADDRESS__)
#define TV_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TV_SANITIZED 1
#endif
#endif

// Address space limits from too small to start up to enough, a page apart
// near the edge: the program starts and works, or fails to start, or ends
// with its out-of-memory message and status 1; the terminal comes back and
// nothing hangs.
class MemoryLimit : public RunFixture {
protected:
    struct Outcome {
        tvterm::ExitStatus status;
        bool ranDialog = false;
        std::string screen;
    };
    Outcome runWithin(rlim_t bytes) {
        Outcome outcome;
        std::string limit = std::to_string(bytes / 1024);
        auto session =
            start({"/bin/sh", "-c", "ulimit -v " + limit + " && exec \"$@\"", "sh", TVREPL_PROGRAM, "*.txt"},
                  environment());
        if (!session) return outcome;
        outcome.ranDialog = session->waitForText("Find:", 3000);
        if (outcome.ranDialog) session->send("\x1b");
        outcome.status = session->waitExit(waitMs);
        outcome.screen = session->screenText();
        EXPECT_TRUE(outcome.status.ended) << limit << " KiB: hangs" << session->dump();
        EXPECT_EQ(tvterm::notGivenBack(*session), "") << limit;
        return outcome;
    }
    // The lowest limit at which the program gets as far as its dialog, by
    // halving between a limit too small to load it and a generous one.
    rlim_t smallestWorking() {
        rlim_t low = 1 << 20, high = 256u << 20;
        while (high - low > 16 * 4096) {
            rlim_t mid = (low + high) / 2 / 4096 * 4096;
            if (runWithin(mid).ranDialog)
                high = mid;
            else
                low = mid;
        }
        return high;
    }
};

bool acceptable(const tvterm::ExitStatus& status, const std::string& screen, bool ranDialog) {
    if (ranDialog) return status.exited && status.code == 0;
    if (status.exited && status.code == 127) return true;  // the loader gave up before us
    return status.exited && status.code == 1 && screen.find("ERROR") != std::string::npos;
}

// Between the limit at which the program cannot even load and the one at
// which its dialog comes up, allocations fail on the way: each such run ends
// with a message and status 1, never with an abort, and at least one run in
// that band must get that far.
TEST_F(MemoryLimit, TooLittleMemoryIsAMessageAndStatusOne) {
#ifdef TV_SANITIZED
    GTEST_SKIP() << "the sanitizers reserve more address space than any limit worth testing";
#else
    rlim_t edge = smallestWorking();
    int messages = 0;
    for (rlim_t bytes = edge - 32 * 4096; bytes <= edge + 4 * 4096; bytes += 4096) {
        Outcome outcome = runWithin(bytes);
        EXPECT_TRUE(acceptable(outcome.status, outcome.screen, outcome.ranDialog))
            << bytes / 1024 << " KiB: " << tvterm::describe(outcome.status) << "\n"
            << outcome.screen;
        if (outcome.status.exited && outcome.status.code == 1) ++messages;
    }
    EXPECT_GT(messages, 0) << "no limit near " << edge / 1024 << " KiB ran out of memory inside the program";
#endif
}

}  // namespace
}  // namespace runs
