/*
 * Tests how a program name becomes a path. searchDirectories turns a PATH value and the companion
 * directory into a list; findInDirectories looks there for an exact file name, while
 * resolveProgram also tries extensions. Each test builds real files in scratch folders and runs
 * with one of them as the current directory, so an unwanted match there would show up.
 */
#include "posix/lookup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/stand_in_files.h"

namespace posix {
namespace {

const char* script = "#!/bin/sh\nexit 0\n";

// Directories a, b, here (the current directory of the test) and companion.
class Lookup : public ::testing::Test {
protected:
    ScratchFolder scratch;
    std::string a = scratch / "a", b = scratch / "b", here = scratch / "here",
                companion = scratch / "companion";
    char previous[4096] = {};

    void SetUp() override {
        for (const std::string& d : {a, b, here, companion}) makeDirectory(d);
        ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
        ASSERT_EQ(chdir(here.c_str()), 0);
    }
    // Runs before the fixture's members are destroyed, so the process has left the scratch folder
    // by the time it is deleted.
    void TearDown() override { ASSERT_EQ(chdir(previous), 0); }

    // Builds the directory list anew on each call, so files added in the middle of a test count at
    // the next lookup.
    std::string find(const std::string& name, const char* path) {
        return findInDirectories(name, searchDirectories(path, companion));
    }
    std::string resolve(const std::string& name, const char* path) {
        return resolveProgram(name, searchDirectories(path, companion));
    }
};

TEST_F(Lookup, PathDirectoriesInOrderThenTheCompanionDirectory) {
    writeFile(b + "/qmac.exe", script, true);
    writeFile(companion + "/qmac.exe", script, true);
    writeFile(companion + "/q.exe", script, true);
    std::string path = a + ":" + b;
    EXPECT_EQ(find("qmac.exe", path.c_str()), b + "/qmac.exe");
    EXPECT_EQ(find("q.exe", path.c_str()), companion + "/q.exe");
    writeFile(a + "/qmac.exe", script, true);
    EXPECT_EQ(find("qmac.exe", path.c_str()), a + "/qmac.exe");
    // No match is an empty string, not an error.
    EXPECT_EQ(find("grep.com", path.c_str()), "");
    // A directory entry with a trailing slash joins without doubling it.
    std::string slashed = b + "/";
    EXPECT_EQ(find("qmac.exe", slashed.c_str()), b + "/qmac.exe");
}

TEST_F(Lookup, CurrentDirectoryOnlyWhenPathNamesIt) {
    writeFile(here + "/grep.com", script, true);
    // Gives empty entries at the front and the end. Shells traditionally read those as the current
    // directory, but here they must not find the grep.com lying in it.
    std::string emptyEntries = ":" + a + "::";
    EXPECT_EQ(find("grep.com", emptyEntries.c_str()), "");
    EXPECT_EQ(find("grep.com", ""), "");
    std::string dotted = a + ":.";
    EXPECT_EQ(find("grep.com", dotted.c_str()), "./grep.com");
}

TEST_F(Lookup, NoPathFindsNothingNotEvenTheCompanion) {
    writeFile(companion + "/q.exe", script, true);
    writeFile(here + "/q.exe", script, true);
    // A null path stands for PATH not being set at all and yields an empty list, so the companion
    // directory is not searched either.
    EXPECT_EQ(find("q.exe", nullptr), "");
    EXPECT_EQ(resolve("q", nullptr), "");
    EXPECT_TRUE(searchDirectories(nullptr, companion).empty());
}

TEST_F(Lookup, OnlyRegularExecutableFiles) {
    // The first directory holds a q.exe without execute permission and a folder called qmac.exe.
    // Neither may end the search, which has to go on to b.
    writeFile(a + "/q.exe", "not a program\n", false);
    makeDirectory(a + "/qmac.exe");
    writeFile(b + "/q.exe", script, true);
    writeFile(b + "/qmac.exe", script, true);
    std::string path = a + ":" + b;
    EXPECT_EQ(find("q.exe", path.c_str()), b + "/q.exe");
    EXPECT_EQ(find("qmac.exe", path.c_str()), b + "/qmac.exe");
    // Names are file names, never paths.
    EXPECT_EQ(find("../b/q.exe", path.c_str()), "");
    EXPECT_EQ(find("", path.c_str()), "");
}

TEST_F(Lookup, GrepResolvesToComThenExeDirectoryByDirectory) {
    std::string path = a + ":" + b;
    writeFile(a + "/grep", script, true);  // never the bare name
    EXPECT_EQ(resolve("grep", path.c_str()), "");
    // With both extensions in the same directory .com wins; the .exe added to a afterwards beats
    // b's .com, because both extensions are tried in one directory before the next.
    writeFile(b + "/grep.com", script, true);
    writeFile(b + "/grep.exe", script, true);
    EXPECT_EQ(resolve("grep", path.c_str()), b + "/grep.com");
    // An earlier directory wins over the extension order.
    writeFile(a + "/grep.exe", script, true);
    EXPECT_EQ(resolve("grep", path.c_str()), a + "/grep.exe");
    writeFile(a + "/grep.com", script, true);
    EXPECT_EQ(resolve("grep", path.c_str()), a + "/grep.com");
    // A name with a dot is looked up as given.
    EXPECT_EQ(resolve("grep.exe", path.c_str()), a + "/grep.exe");
    EXPECT_EQ(resolve("grep.bat", path.c_str()), "");
}

TEST(CompanionDirectory, BesideTheRunningExecutable) {
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    // readlink adds no terminating zero, so the length it returned sets the end of the string.
    std::string self(exe, static_cast<size_t>(n));
    // Keeps everything up to the last slash and appends the rest unresolved: /x/bin/t gives
    // /x/bin/../libexec/tvrepl. The comparison is textual, so a normalised path would fail.
    std::string expected = self.substr(0, self.rfind('/') + 1) + "../libexec/tvrepl";
    EXPECT_EQ(companionDirectory(), expected);
}

}  // namespace
}  // namespace posix
