// File names whose bytes are not UTF-8: a wildcard's '?' and '*' take such a
// byte as one character of its own.
#include <gtest/gtest.h>

#include <string>

#include "tools/grep/wildcard.h"

namespace {

// F5h..FFh never start a character, so "\xFF\x81\x81" is three of them
// (found by fuzzing the matcher).
TEST(WildcardBytes, BytesThatStartNoCharacterAreOneCharacterEach) {
    const std::string name = "\xFF\x81\x81";
    struct {
        const char* pattern;
        bool matches;
    } cases[] = {
        // clang-format off
        {"*\x81\x81", true},   // '*' takes the FFh alone
        {"???", true},         // three characters
        {"?", false},
        {"\xFF??", true},
        {"*\x81", true},
        // clang-format on
    };
    for (const auto& c : cases) EXPECT_EQ(grep::wildcardMatch(c.pattern, name), c.matches) << c.pattern;
    // Valid UTF-8 still goes by whole characters.
    EXPECT_TRUE(grep::wildcardMatch("?.c", "\xC3\xA9.c"));
    EXPECT_FALSE(grep::wildcardMatch("??.c", "\xC3\xA9.c"));
}

}  // namespace
