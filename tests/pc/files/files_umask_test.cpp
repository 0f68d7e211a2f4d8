// The permissions a created file gets: POSIX's umask.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "pc/pc.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

TEST(FilesUmask, CreatedFilesFollowTheUmask) {
    support::ScratchFolder scratch{"tvrepl-files"};
    const std::string name = (scratch / "f").string();
    // The mask belongs to the whole process, so the old one is put back straight after the create.
    // With 022, a request for 0666 leaves 0644.
    mode_t old = umask(022);
    int handle = pc::fileCreate(name.c_str());
    umask(old);
    pc::fileClose(handle);
    EXPECT_EQ(
        fs::status(name).permissions() & fs::perms::all,
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

}  // namespace
