#include "posix/temp_folder.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "posix/files.h"
#include "tests/support/stand_in_files.h"

namespace posix {
namespace {

class TempFolder : public ::testing::Test {
protected:
    ScratchFolder scratch;
    std::string savedTmpdir;
    bool hadTmpdir = false;
    char previous[PATH_MAX] = {};

    void SetUp() override {
        if (const char* t = std::getenv("TMPDIR")) {
            hadTmpdir = true;
            savedTmpdir = t;
        }
        ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    }
    void TearDown() override {
        removeTempFolder();
        if (hadTmpdir)
            setenv("TMPDIR", savedTmpdir.c_str(), 1);
        else
            unsetenv("TMPDIR");
        ASSERT_EQ(chdir(previous), 0);
    }
};

// A TMPDIR that is relative (or reads as an option) is made absolute
// against the current folder; no TMPDIR, or an empty one, is /tmp.
TEST_F(TempFolder, TheBaseIsAlwaysAnAbsolutePath) {
    ASSERT_EQ(chdir(scratch.path().c_str()), 0);
    char here[PATH_MAX];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    struct {
        const char* tmpdir;
        std::string base;
    } cases[] = {
        {nullptr, "/tmp"},
        {"", "/tmp"},
        {"/var/tmp/", "/var/tmp"},
        {"/", "/"},
        {"-rf", std::string(here) + "/-rf"},
        {"sub/dir", std::string(here) + "/sub/dir"},
    };
    for (const auto& c : cases) {
        char out[PATH_MAX];
        ASSERT_TRUE(tempBase(c.tmpdir, out, sizeof out)) << (c.tmpdir ? c.tmpdir : "(none)");
        EXPECT_EQ(std::string(out), c.base) << (c.tmpdir ? c.tmpdir : "(none)");
    }
}

// The folder is private (0700 whatever the umask), holds the names asked
// for, and goes whole with removeTempFolder; the next run of it is a new one.
TEST_F(TempFolder, APrivateFolderThatGoesWithItsFiles) {
    setenv("TMPDIR", scratch.path().c_str(), 1);
    mode_t previousMask = umask(0277);
    const char* list = tempFilePath("tvrepl", "$grep.lst");
    const char* text = tempFilePath("tvrepl", "$q.txt");
    umask(previousMask);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(tempFilePath("tvrepl", "$grep.lst"), list) << "one path per name";
    const std::string folder = tempFolder();
    EXPECT_EQ(folder.rfind(scratch.path().string() + "/tvrepl-", 0), 0u) << folder;
    // Whose run it is, for a later run to tell a dead one's folder.
    EXPECT_EQ(folder.rfind(scratch.path().string() + "/tvrepl-" + std::to_string(getpid()) + "-", 0), 0u)
        << folder;
    EXPECT_EQ(std::string(list), folder + "/$grep.lst");
    struct stat st;
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    umask(0277);
    int handle = fileCreateNew(text);
    umask(previousMask);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(fileWriteByte(handle, 'x'), 1);
    fileClose(handle);
    EXPECT_LT(fileCreateNew(text), 0) << "never opened again as new";
    handle = fileOpenRead(text);
    ASSERT_GE(handle, 0) << "readable by us whatever the umask";
    fileClose(handle);

    removeTempFolder();
    EXPECT_NE(access(folder.c_str(), F_OK), 0) << "the folder is left";
    EXPECT_EQ(tempFolder(), nullptr);
    const char* again = tempFilePath("tvrepl", "$q.txt");
    ASSERT_NE(again, nullptr);
    EXPECT_NE(std::string(tempFolder()), folder);
}

// Where TMPDIR cannot hold the folder, the fallback folder does; where
// neither can, there is none.
TEST_F(TempFolder, AFolderTmpdirCannotHoldGoesToTheFallback) {
    setenv("TMPDIR", (scratch / "missing").c_str(), 1);
    const std::string fallback = (scratch / "fallback").string();
    EXPECT_EQ(tempFilePath("tvrepl", "$grep.lst", (scratch / "also-missing").c_str()), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(tempFolder(), nullptr);

    ASSERT_EQ(mkdir(fallback.c_str(), 0700), 0);
    const char* list = tempFilePath("tvrepl", "$grep.lst", fallback.c_str());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(std::string(tempFolder()).rfind(fallback + "/tvrepl-", 0), 0u) << tempFolder();
    EXPECT_EQ(std::string(list), std::string(tempFolder()) + "/$grep.lst");
}

}  // namespace
}  // namespace posix
