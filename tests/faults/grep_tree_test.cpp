// The real search program on a tree full of hazards at once: a FIFO, symlink
// loops, a folder it may not read, a sparse file past 2 GB and a line of a
// megabyte. It must finish, list exactly the files that hold the text, and
// tvrepl must offer exactly those.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "tests/support/run_fixture.h"

namespace runs {
namespace {

class HazardTree : public RunFixture {
protected:
    void SetUp() override {
        RunFixture::SetUp();
        tree = work;
        fs::create_directories(tree / "sub" / "deeper");
        writeFile(tree / "plain.txt", "a needle here\n");
        writeFile(tree / "none.txt", "nothing\n");
        writeFile(tree / "sub" / "deeper" / "deep.txt", "x\nneedle\n");
        std::string line(1 << 20, 'n');
        writeFile(tree / "sub" / "long.txt", line + "needle\n");
        writeFile(tree / "sub" / "longnone.txt", line + "\n");
        ASSERT_EQ(mkfifo((tree / "pipe.txt").c_str(), 0644), 0);
        fs::create_directory_symlink("..", tree / "sub" / "loop");
        fs::create_symlink("self.txt", tree / "self.txt");
        fs::create_directory(tree / "locked");
        writeFile(tree / "locked" / "secret.txt", "needle\n");
        fs::permissions(tree / "locked", fs::perms::none);

        // Text first, so the file is not binary; the match past the 2 GB mark.
        int fd = open((tree / "sparse.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        std::string head(1 << 20, 'h');
        ASSERT_EQ(write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
        ASSERT_EQ(pwrite(fd, "needle\n", 7, (off_t{1} << 31) + 4096), 7);
        close(fd);
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(tree / "locked", fs::perms::owner_all, ec);
        RunFixture::TearDown();
    }
    std::set<std::string> expected() const {
        std::set<std::string> names{"plain.txt", "sparse.txt", "sub/long.txt", "sub/deeper/deep.txt"};
        // Permissions do not stop root.
        if (geteuid() == 0) names.insert("locked/secret.txt");
        return names;
    }
    fs::path tree;
};

TEST_F(HazardTree, TheSearchProgramFinishesAndListsTheRightFiles) {
    tvterm::DetachedRun run =
        tvterm::runDetached({GREP_PROGRAM, "-dl", "needle", "*.txt"}, environment(), 120000, tree.string());
    ASSERT_TRUE(run.status.ended) << "grep.com hangs";
    EXPECT_TRUE(run.status.exited && run.status.code == 0) << tvterm::describe(run.status) << run.err;
    std::set<std::string> listed;
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line)) {
        ASSERT_TRUE(line.size() > 7 && line.rfind("File ", 0) == 0 && line.substr(line.size() - 2) == ":\r")
            << line;
        EXPECT_TRUE(listed.insert(line.substr(5, line.size() - 7)).second) << "listed twice: " << line;
    }
    EXPECT_EQ(listed, expected()) << run.out;
    if (geteuid() != 0) {
        EXPECT_NE(run.err.find("locked"), std::string::npos) << run.err;
    }
}

// The same tree through tvrepl with the real companions: every file offered
// is one of the list, each once; answering No to all changes nothing.
TEST_F(HazardTree, TvreplOffersExactlyTheMatchingFiles) {
    tvterm::Environment env = tvterm::with(tvterm::defaultEnvironment(), "PATH=/usr/bin:/bin");
    auto session = start({TVREPL_PROGRAM, "-d", "*.txt"}, env);
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->waitForText("Find:", waitMs)) << session->dump();
    session->send("needle\r\r\r\r");
    std::set<std::string> offered;
    for (size_t i = 0; i < expected().size(); ++i) {
        ASSERT_TRUE(session->waitFor(
            [&](const TermSession& s) {
                if (!s.contains("Edit it?")) return false;
                std::string row = s.rowText(5);
                for (const std::string& name : expected())
                    if (row.find(" " + name + " ") != std::string::npos && !offered.count(name)) return true;
                return false;
            },
            120000))
            << session->dump();
        for (const std::string& name : expected())
            if (session->rowText(5).find(" " + name + " ") != std::string::npos) offered.insert(name);
        session->send("n");
    }
    expectCleanEnd(*session);
    EXPECT_EQ(offered, expected());
    EXPECT_EQ(readFile(tree / "plain.txt"), "a needle here\n");
}

}  // namespace
}  // namespace runs
