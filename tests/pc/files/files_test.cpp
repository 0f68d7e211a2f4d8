// The file services, the same on both backends: handles, byte and block
// reads and writes, what a failure gives.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pc/pc.h"
#include "posix/files.h"
#include "tests/support/files.h"
#include "tests/support/system.h"

namespace {

// Files only: no other service of the machine is touched.
class FilesTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return (scratch / name).string(); }
    // GoogleTest builds a new fixture object for each test, so the folder is made anew each time
    // and several tests can use the name "f".
    support::ScratchFolder scratch{"tvrepl-files"};
};

namespace fs = std::filesystem;

// Reads from the handle's current position and leaves it open. The loop stops at the first result
// other than 1, so a failed read ends the text just as the end of the file does.
std::string readAll(int handle) {
    std::string text;
    uint8_t byte;
    while (pc::fileReadByte(handle, &byte) == 1) text.push_back(static_cast<char>(byte));
    return text;
}

TEST_F(FilesTest, WriteThenReadBackLargerThanTheBuffer) {
    std::string content;
    // 7 shares no factor with 256, so the pattern runs through all 256 byte values before it
    // repeats; zero bytes, line ends and values above 7Fh are all covered.
    for (int i = 0; i < 100000; ++i) content.push_back(static_cast<char>(i * 7 % 256));
    int out = pc::fileCreate(path("list").c_str());
    ASSERT_GE(out, 0);
    for (char c : content) ASSERT_EQ(pc::fileWriteByte(out, static_cast<uint8_t>(c)), 1);
    pc::fileClose(out);

    int in = pc::fileOpen(path("list").c_str());
    ASSERT_GE(in, 0);
    EXPECT_EQ(readAll(in), content);
    uint8_t byte = 0;
    EXPECT_EQ(pc::fileReadByte(in, &byte), 0);  // end of file stays the end
    pc::fileClose(in);
}

// Block reads go on where the byte reads got to, read-ahead included.
TEST_F(FilesTest, BlockReadsFollowByteReads) {
    std::string content;
    for (int i = 0; i < 100000; ++i) content.push_back(static_cast<char>(i * 13 % 256));
    ASSERT_TRUE(support::writeFile(path("f"), content));
    int in = pc::fileOpenRead(path("f").c_str());
    ASSERT_GE(in, 0);
    std::string read;
    uint8_t byte;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(pc::fileReadByte(in, &byte), 1);
        read.push_back(static_cast<char>(byte));
    }
    uint8_t block[7000];
    // After the three single bytes 99997 remain: with full blocks that is 14 reads of 7000 and one
    // of 1997. Appending just `got` bytes keeps stale block contents out after a short read.
    for (uint16_t got; (got = pc::fileRead(in, block, sizeof block)) > 0;) read.append(block, block + got);
    EXPECT_EQ(read, content);
    EXPECT_EQ(pc::fileRead(in, block, sizeof block), 0u);
    pc::fileClose(in);
    EXPECT_EQ(pc::fileRead(in, block, sizeof block), 0u) << "a closed handle";
}

// The second handle is read before anything is written to it, so the old eight bytes would show up
// here if creation had kept them.
TEST_F(FilesTest, CreateEmptiesAnExistingFile) {
    int first = pc::fileCreate(path("f").c_str());
    for (char c : std::string("old text")) pc::fileWriteByte(first, static_cast<uint8_t>(c));
    pc::fileClose(first);
    int second = pc::fileCreate(path("f").c_str());
    ASSERT_GE(second, 0);
    EXPECT_EQ(readAll(second), "");
    pc::fileClose(second);
    EXPECT_EQ(fs::file_size(path("f")), 0u);
}

// Two reads consume "ab", so X must replace "c" at offset 2 and reading must go on with "def". If
// the write ignored bytes already read ahead, X would land further on in the file.
TEST_F(FilesTest, WriteAfterReadLandsAtTheReadPosition) {
    int out = pc::fileCreate(path("f").c_str());
    for (char c : std::string("abcdef")) pc::fileWriteByte(out, static_cast<uint8_t>(c));
    pc::fileClose(out);
    int handle = pc::fileOpen(path("f").c_str());
    uint8_t byte;
    ASSERT_EQ(pc::fileReadByte(handle, &byte), 1);
    ASSERT_EQ(pc::fileReadByte(handle, &byte), 1);
    EXPECT_EQ(pc::fileWriteByte(handle, 'X'), 1);
    EXPECT_EQ(readAll(handle), "def");
    pc::fileClose(handle);
    int check = pc::fileOpen(path("f").c_str());
    EXPECT_EQ(readAll(check), "abXdef");
    pc::fileClose(check);
}

// Opening and creating report failure as -1, while byte reads and writes report it as 0, the count
// of bytes moved. The second path fails because its parent folders do not exist.
TEST_F(FilesTest, FailuresAreMinusOneAndZero) {
    EXPECT_EQ(pc::fileOpen(path("missing").c_str()), -1);
    EXPECT_EQ(pc::fileCreate(path("no/such/dir").c_str()), -1);
    EXPECT_EQ(pc::fileOpen(nullptr), -1);
    uint8_t byte;
    EXPECT_EQ(pc::fileReadByte(12345, &byte), 0);
    EXPECT_EQ(pc::fileWriteByte(12345, 'a'), 0);
    int handle = pc::fileCreate(path("f").c_str());
    pc::fileClose(handle);
    EXPECT_EQ(pc::fileWriteByte(handle, 'a'), 0);  // closed handles are not reused silently
}

TEST_F(FilesTest, OpenedFilesAreNotInheritedByChildren) {
    pc::fileClose(pc::fileCreate(path("f").c_str()));
    // The inheritance check works on a descriptor, so the file is opened through the posix layer
    // and closed there too.
    int fd = posix::fileOpen(path("f").c_str());
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(support::inheritedByChildren(fd));  // a child program never inherits it
    posix::fileClose(fd);
}

}  // namespace
