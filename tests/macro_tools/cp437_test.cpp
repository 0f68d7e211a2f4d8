// The code page table the companions convert texts with, checked against the
// C library's own CP437 converter.
#include <gtest/gtest.h>

#include <iconv.h>

#include <string>

#include "tools/common/cp437.h"

namespace {

// Converts each byte from 80h to FFh on its own, so a wrong table entry is reported by its byte
// value. The test is skipped where iconv cannot open CP437.
TEST(Cp437, HighHalfAgreesWithTheSystemConverter) {
    iconv_t cd = iconv_open("UTF-8", "CP437");
    if (cd == reinterpret_cast<iconv_t>(-1))
        GTEST_SKIP() << "no CP437 converter in this C library";
    for (int b = 0x80; b <= 0xFF; ++b) {
        char in[1] = {static_cast<char>(b)};
        char out[8] = {};
        char* ip = in;
        char* op = out;
        size_t il = 1, ol = sizeof out;
        ASSERT_NE(iconv(cd, &ip, &il, &op, &ol), static_cast<size_t>(-1)) << b;
        // iconv moves `op` past what it wrote, so the range from `out` to `op` is exactly the
        // converted character, without a terminator.
        EXPECT_EQ(tvtools::cp437ToUtf8(std::string(1, static_cast<char>(b))), std::string(out, op))
            << "byte " << std::hex << b;
    }
    iconv_close(cd);
}

TEST(Cp437, AsciiAndControlBytesPassUnchanged) {
    std::string ascii;
    // Starts at 1, so the zero byte is not covered here.
    for (int b = 1; b < 0x80; ++b)
        ascii += static_cast<char>(b);
    EXPECT_EQ(tvtools::cp437ToUtf8(ascii), ascii);
    EXPECT_EQ(tvtools::cp437ToUtf8("caf\x82 \xC9\xCD\xBB"), "caf\xC3\xA9 \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97");
}

}  // namespace
