/*
 * Checks the scratch folder, the file readers, the folder snapshot and the process wait against
 * the real file system and real child processes. Each file test works inside ScratchFolder
 * objects, whose destructors clear up when a scope ends, so inner blocks are used where the state
 * after removal is what counts. The process test forks two children and must reap both itself,
 * because the difference between a running, a zombie and a reaped process is what it examines.
 */
#include "tests/support/files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "tests/support/processes.h"

namespace support {
namespace {

namespace fs = std::filesystem;

TEST(ScratchFolder, IsPrivateAndGoesWithEverythingInIt) {
    fs::path kept;
    {
        ScratchFolder folder("files-test");
        kept = folder.path();
        EXPECT_EQ(fs::status(kept).permissions() & fs::perms::all, fs::perms::owner_all);
        // A subfolder a test has left without rights must not survive (root
        // removes it anyway; any other user shows whether the rights come back).
        fs::create_directories(folder / "locked/inner");
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the rights go.
        std::ofstream(folder / "locked/inner/file") << "x";
        // The inner folder comes first: once the outer one has no search right, an ordinary user
        // can no longer reach it.
        fs::permissions(folder / "locked/inner", fs::perms::none);
        fs::permissions(folder / "locked", fs::perms::none);
        // Same prefix while the first folder still exists, so only the generated part can tell
        // them apart.
        ScratchFolder other("files-test");
        EXPECT_NE(other.path(), kept);
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(kept)));
}

// The link leads to a folder, which is_directory would follow; the destructor has to remove the
// link without entering it.
TEST(ScratchFolder, LeavesWhatALinkPointsAt) {
    ScratchFolder outside("files-test");
    std::ofstream(outside / "target") << "keep";
    {
        ScratchFolder folder("files-test");
        fs::create_directory_symlink(outside.path(), folder / "link");
    }
    EXPECT_EQ(readFile(outside / "target"), "keep");
}

TEST(ReadFile, BytesOrTheMissingMark) {
    ScratchFolder folder("files-test");
    // The length is given because the bytes include a NUL, at which a plain literal would end: a,
    // NUL, b, CR, LF and 0xff make 6.
    std::string bytes("a\0b\r\n\xff", 6);
    std::ofstream(folder / "data", std::ios::binary) << bytes;
    std::ofstream(folder / "empty");
    EXPECT_EQ(tryReadFile(folder / "data"), bytes);
    EXPECT_EQ(tryReadFile(folder / "empty"), "");
    EXPECT_EQ(tryReadFile(folder / "absent"), std::nullopt);
    // Opens, then fails to read: the same as missing, never an exception.
    EXPECT_EQ(tryReadFile(folder.path()), std::nullopt);
    EXPECT_EQ(readFile(folder.path(), "<missing>"), "<missing>");
    // Without a second argument a missing file reads the same as an empty one; only tryReadFile
    // tells them apart.
    EXPECT_EQ(readFile(folder / "absent"), "");
    EXPECT_EQ(readFile(folder / "absent", "<missing>"), "<missing>");
    EXPECT_EQ(readFile(folder / "data", "<missing>"), bytes);
}

// Each kind of change a run must not make shows in the snapshot.
TEST(FolderSnapshot, SeesEveryChangeDeepDown) {
    ScratchFolder folder("files-test");
    fs::create_directories(folder / "sub");
    const std::vector<std::string> same = [&] {
        writeFile(folder / "sub/file", "bytes");
        fs::create_symlink("file", folder / "sub/link");
        return folderSnapshot(folder.path());
    }();
    // Taking a snapshot must not itself alter what the next one records.
    EXPECT_EQ(folderSnapshot(folder.path()), same);
    const struct {
        const char* what;
        void (*change)(const fs::path&);
    } changes[] = {
        {"written", [](const fs::path& f) { writeFile(f / "sub/file", "other"); }},
        {"touched",
         [](const fs::path& f) {
             // The bytes and the mode stay as they were, so only the modification time can give
             // this change away.
             fs::last_write_time(f / "sub/file",
                                 fs::last_write_time(f / "sub/file") - std::chrono::seconds(5));
         }},
        {"mode", [](const fs::path& f) { fs::permissions(f / "sub/file", fs::perms::owner_read); }},
        {"added", [](const fs::path& f) { writeFile(f / "sub/.file.swp", ""); }},
        {"removed", [](const fs::path& f) { fs::remove(f / "sub/link"); }},
        {"relinked",
         [](const fs::path& f) {
             fs::remove(f / "sub/link");
             fs::create_symlink("elsewhere", f / "sub/link");
         }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        // A new copy for each change keeps them independent: "relinked" needs the link that
        // "removed" deletes.
        ScratchFolder copy("files-test");
        // Without copy_symlinks the link would arrive as a regular file holding its target's
        // bytes.
        fs::copy(folder.path(), copy.path(),
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks |
                     fs::copy_options::overwrite_existing);
        // Taken from the copy, not from the original, since copying gives the files new
        // modification times that would differ before any change.
        const std::vector<std::string> before = folderSnapshot(copy.path());
        c.change(copy.path());
        EXPECT_NE(folderSnapshot(copy.path()), before);
    }
}

// A pid that was never logged must not pass for a process that ended.
TEST(WaitGone, OnlyAProcessThatEnded) {
    pid_t running = fork();
    ASSERT_GE(running, 0);
    if (running == 0) {
        // The child sleeps here until the SIGKILL below, so it is alive for the checks in between.
        pause();
        _exit(0);
    }
    pid_t ended = fork();
    ASSERT_GE(ended, 0);
    // _exit leaves at once, without running the exit handlers and buffered output inherited from
    // the test program.
    if (ended == 0) _exit(0);

    // Neither pid has a readable stat file, which processGone would take for an ended process; the
    // pid > 0 test in waitGone answers first.
    EXPECT_FALSE(waitGone(-1, 50));
    EXPECT_FALSE(waitGone(0, 50));
    EXPECT_FALSE(waitGone(running, 100));
    EXPECT_TRUE(waitGone(ended, 3000)) << "a zombie nobody reaped counts as gone";
    // Field 1 is the parent: from "7 (x) S 5" the text after the parenthesis is "S 5", so field 0
    // is S and field 1 is 5.
    EXPECT_EQ(procStatField(running, 1), std::to_string(getpid()));

    kill(running, SIGKILL);
    EXPECT_TRUE(waitGone(running, 3000));
    // Until this call the killed child remains a zombie, which the wait above already accepted.
    waitpid(running, nullptr, 0);
    waitpid(ended, nullptr, 0);
    // Once reaped, the process has no /proc entry, so the state is empty instead of Z.
    EXPECT_EQ(procStatField(ended, 0), "");
}

}  // namespace
}  // namespace support
