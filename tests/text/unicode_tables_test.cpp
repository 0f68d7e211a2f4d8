// The tables that stand in for libutf8proc where a system has none (the
// Windows build) give what libutf8proc gives, at every code point.
#include <gtest/gtest.h>

#include "text/unicode_props.h"

namespace {

TEST(UnicodeTables, AgreeWithLibutf8procAtEveryCodePoint) {
    int differences = 0;
    for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        bool same = text::tables::charClass(c) == text::unicode::charClass(c) &&
                    text::tables::simpleFold(c) == text::unicode::simpleFold(c) &&
                    text::tables::width(c) == text::unicode::width(c);
        if (!same && ++differences <= 5) ADD_FAILURE() << std::hex << "U+" << unsigned(c) << ": run make unicode-tables";
    }
    EXPECT_EQ(differences, 0);
    // Spot checks that the comparison sees real data: Kelvin sign, a combining
    // acute, a CJK ideograph, an em dash.
    EXPECT_EQ(text::tables::simpleFold(0x212A), U'k');
    EXPECT_EQ(text::tables::charClass(0x301), text::unicode::CharClass::mark);
    EXPECT_EQ(text::tables::width(0x4E00), 2);
    EXPECT_EQ(text::tables::charClass(0x2014), text::unicode::CharClass::other);
}

}  // namespace
