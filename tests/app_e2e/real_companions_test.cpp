// Whole runs with the real companions and the real vim on a small tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/run_fixture.h"
#include "tests/support/term_session.h"

namespace fs = std::filesystem;
using tvterm::TermSession;

namespace {

using runs::waitMs;

// The run fixture's tree and checks, with the system's PATH: its stand-ins
// are not used.
class RealCompanions : public runs::RunFixture {
protected:
    void SetUp() override {
        if (!fs::exists("/usr/bin/vim")) GTEST_SKIP() << "vim is not installed";
        RunFixture::SetUp();
        fs::create_directories(root / "home");
        fs::create_directories(root / "work" / "sub dir");
        write("a.txt", "one colour\ntwo colour colour\n");
        write("sub dir/b.txt", "colour\n");
        write("c.txt", "nothing here\n");
    }
    void write(const std::string& name, const std::string& text) {
        support::writeFile(root / "work" / name, text);
    }
    std::string read(const std::string& name) { return support::readFile(root / "work" / name); }
    // The tree's snapshot with the accepted file's line left out: vim, grep.com
    // and q.exe add no swap, backup or list file, and touch no other file.
    std::vector<std::string> othersThan(const std::string& accepted) {
        std::vector<std::string> lines = support::folderSnapshot(root / "work");
        std::erase_if(lines, [&](const std::string& l) { return l.rfind(accepted + " ", 0) == 0; });
        return lines;
    }
    std::unique_ptr<TermSession> start(const char* program, std::vector<std::string> args) {
        args.insert(args.begin(), program);
        tvterm::Environment env = tvterm::defaultEnvironment();
        env = tvterm::with(env, "PATH=/usr/bin:/bin");
        env = tvterm::with(env, "HOME=" + (root / "home").string());
        env = tvterm::with(env, "VISUAL=vim");
        return RunFixture::start(args, env);
    }
};

TEST_F(RealCompanions, TvreplReplacesWhatTheUserConfirms) {
    const std::vector<std::string> others = othersThan("a.txt");
    auto session = start(TVREPL_PROGRAM, {"-WD", "*.txt"});
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->waitForText("Find:", waitMs)) << session->dump();
    session->send("colour\r");
    session->send("color\r");
    session->send("\r\r");
    ASSERT_TRUE(session->waitForText("a.txt", waitMs)) << session->dump();
    session->send("y");
    // vim asks once per occurrence: yes, no, yes.
    for (const char* answer : {"y", "n", "y"}) {
        ASSERT_TRUE(session->waitForText("replace with color", waitMs)) << session->dump();
        session->sendAfter(100, answer);
    }
    session->sendAfter(300, "\x1b");
    session->sendAfter(100, ":wq\r");
    ASSERT_TRUE(session->waitForText("sub dir/b.txt", waitMs)) << session->dump();
    session->send("n");
    expectCleanEnd(*session);
    EXPECT_EQ(read("a.txt"), "one color\ntwo colour color\n");
    EXPECT_EQ(read("sub dir/b.txt"), "colour\n");
    EXPECT_EQ(read("c.txt"), "nothing here\n");
    EXPECT_EQ(othersThan("a.txt"), others);
    // vim did the replacing, so the summary knows the file changed, not how
    // many occurrences.
    const std::string& out = session->rawOutput();
    size_t left = out.rfind("\x1b[?1049l");
    ASSERT_NE(left, std::string::npos);
    EXPECT_NE(out.find("tvrepl: 1 file changed\r\na.txt\r\n", left), std::string::npos) << out.substr(left);
}

TEST_F(RealCompanions, TvseekOpensTheFileAtTheFirstMatch) {
    const std::vector<std::string> before = support::folderSnapshot(root / "work");
    auto session = start(TVSEEK_PROGRAM, {"-d", "*.txt"});
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->waitForText("Find:", waitMs)) << session->dump();
    session->send("two\r\r\r");
    ASSERT_TRUE(session->waitForText("a.txt", waitMs)) << session->dump();
    session->send("y");
    ASSERT_TRUE(session->waitFor(
        [](const TermSession& s) { return s.rowText(1).rfind("two colour", 0) == 0 && s.cursorRow() == 1; },
        waitMs))
        << session->dump();
    EXPECT_EQ(session->cursorCol(), 0);
    session->sendAfter(200, ":q\r");
    expectCleanEnd(*session);
    EXPECT_EQ(read("a.txt"), "one colour\ntwo colour colour\n");
    EXPECT_EQ(support::folderSnapshot(root / "work"), before);
}

// The real q.exe with TVREPL_CONFIRM=all, as a probe: true when it replaced
// the one occurrence of a scratch file and said so in its report, false
// when this q.exe does not know the setting yet.
bool qExeReplacesWithoutAsking(const fs::path& scratch) {
    const fs::path libexec = fs::path(TVREPL_PROGRAM).parent_path().parent_path() / "libexec" / "tvrepl";
    fs::create_directories(scratch);
    support::writeFile(scratch / "probe.txt", "old\n");
    support::writeFile(scratch / "macro.txt",
                       "@0  MacroBegin FindReplace \"old\" Return \"new\" Return \"\" Return");
    support::writeFile(scratch / "report", "");
    tvterm::Environment env = tvterm::with(tvterm::defaultEnvironment(), "PATH=/usr/bin:/bin");
    tvterm::runDetached({(libexec / "qmac.exe").string(), (scratch / "macro.mac").string(),
                         (scratch / "macro.txt").string(), "/b", "/a-"},
                        env, waitMs);
    env = tvterm::with(env, "TVREPL_CONFIRM=all");
    env = tvterm::with(env, "TVREPL_REPORT=" + (scratch / "report").string());
    env = tvterm::with(env, "VISUAL=/bin/false");
    tvterm::runDetached({(libexec / "q.exe").string(), (scratch / "probe.txt").string(),
                         "-e" + (scratch / "macro.mac").string()},
                        env, waitMs);
    return support::readFile(scratch / "report") == "replaced 1\n" &&
           support::readFile(scratch / "probe.txt") == "new\n";
}

// A and Y at the first file with the real companions: every file replaced
// by q.exe itself, the user's editor never started.
TEST_F(RealCompanions, AllTheRestWithTheRealQExe) {
    if (!qExeReplacesWithoutAsking(root / "probe"))
        GTEST_SKIP() << "this q.exe does not replace on TVREPL_CONFIRM=all yet";
    const fs::path editor = root / "editor";
    support::writeExecutable(editor, "#!/bin/sh\necho \"$@\" >> \"$0.ran\"\n");
    auto session = RunFixture::start(
        {TVREPL_PROGRAM, "-d", "*.txt"},
        tvterm::with(tvterm::with(tvterm::with(tvterm::defaultEnvironment(), "PATH=/usr/bin:/bin"),
                                  "HOME=" + (root / "home").string()),
                     "VISUAL=" + editor.string()));
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->waitForText("Find:", waitMs)) << session->dump();
    session->send("colour\rcolor\r\r\r");
    ASSERT_TRUE(session->waitForText(" 1 of 2 ", waitMs)) << session->dump();
    session->send("A");
    ASSERT_TRUE(session->waitForText("Replace in all 2 remaining files? Y/N", waitMs)) << session->dump();
    session->send("Y");
    expectCleanEnd(*session);
    EXPECT_EQ(read("a.txt"), "one color\ntwo color color\n");
    EXPECT_EQ(read("sub dir/b.txt"), "color\n");
    EXPECT_EQ(read("c.txt"), "nothing here\n");
    EXPECT_FALSE(fs::exists(root / "editor.ran")) << support::readFile(root / "editor.ran");
    const std::string& out = session->rawOutput();
    EXPECT_NE(out.find("tvrepl: 2 files changed, 4 occurrences replaced\r\n"), std::string::npos) << out;
}

}  // namespace
