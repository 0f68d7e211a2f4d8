#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <fstream>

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
        std::ofstream(folder / "locked/inner/file") << "x";
        fs::permissions(folder / "locked/inner", fs::perms::none);
        fs::permissions(folder / "locked", fs::perms::none);
        ScratchFolder other("files-test");
        EXPECT_NE(other.path(), kept);
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(kept)));
}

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
    std::string bytes("a\0b\r\n\xff", 6);
    std::ofstream(folder / "data", std::ios::binary) << bytes;
    std::ofstream(folder / "empty");
    EXPECT_EQ(tryReadFile(folder / "data"), bytes);
    EXPECT_EQ(tryReadFile(folder / "empty"), "");
    EXPECT_EQ(tryReadFile(folder / "absent"), std::nullopt);
    // Opens, then fails to read: the same as missing, never an exception.
    EXPECT_EQ(tryReadFile(folder.path()), std::nullopt);
    EXPECT_EQ(readFile(folder.path(), "<missing>"), "<missing>");
    EXPECT_EQ(readFile(folder / "absent"), "");
    EXPECT_EQ(readFile(folder / "absent", "<missing>"), "<missing>");
    EXPECT_EQ(readFile(folder / "data", "<missing>"), bytes);
}

}  // namespace
}  // namespace support
