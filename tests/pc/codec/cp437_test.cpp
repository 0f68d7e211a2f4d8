// Code page 437: glyphs, UTF-8 forms, the ASCII fallback, the reverse map.
#include "pc/codec/cp437.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "text/cp437.h"

namespace {

using pc::codec::cp437Ascii;
using pc::codec::utf8ToCp437;

// Decodes one UTF-8 character; -1 when the text is not exactly one valid one.
long decodeOne(const char* s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    size_t n = std::strlen(s);
    if (n == 1 && p[0] < 0x80) return p[0];
    // The lead byte 110xxxxx holds five bits and the continuation byte six, so C3 A9 gives (3 <<
    // 6) | 29h = E9h, which is é.
    if (n == 2 && (p[0] & 0xE0) == 0xC0 && (p[1] & 0xC0) == 0x80) {
        long c = ((p[0] & 0x1F) << 6) | (p[1] & 0x3F);
        // Two bytes can also spell values below 80h, as C0 AF does for 2Fh. Such an overlong form
        // counts as invalid, so a glyph stored that way fails its comparison.
        return c >= 0x80 ? c : -1;
    }
    if (n == 3 && (p[0] & 0xF0) == 0xE0 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
        long c = ((p[0] & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
        return c >= 0x800 ? c : -1;
    }
    // Empty text, a stray byte from 80h up and a four-byte character end here too.
    return -1;
}

// Both ends are included. The counter is an int, so a range may run up to FFh without the byte
// wrapping round.
std::string glyphs(int from, int to) {
    std::string s;
    for (int b = from; b <= to; ++b) s += text::cp437GlyphUtf8(static_cast<uint8_t>(b));
    return s;
}

TEST(Cp437, GlyphsOfTheWholePage) {
    EXPECT_EQ(std::string(text::cp437GlyphUtf8(0x00)), " ");
    EXPECT_EQ(glyphs(0x01, 0x1F), "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼");
    for (int b = 0x20; b < 0x7F; ++b) EXPECT_EQ(text::cp437Glyphs[b], static_cast<char32_t>(b));
    EXPECT_EQ(std::string(text::cp437GlyphUtf8(0x7F)), "⌂");
    EXPECT_EQ(glyphs(0x80, 0xFE),
              "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»"
              "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
              "αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■");
    // Compared by code point, since a no-break space in a string literal would look just like a
    // blank.
    EXPECT_EQ(text::cp437Glyphs[0xFF], U'\u00A0');
}

TEST(Cp437, Utf8FormIsTheGlyphsCodePoint) {
    for (int b = 0; b < 256; ++b) {
        const char* form = text::cp437GlyphUtf8(static_cast<uint8_t>(b));
        // Must stop the test on null, because decodeOne takes the length of the string.
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(decodeOne(form), static_cast<long>(text::cp437Glyphs[b])) << "byte " << b;
    }
}

TEST(Cp437, EveryByteRoundTrips) {
    // 00h shows as a blank, so its glyph reads back as the blank; U+0000 is 00h.
    EXPECT_EQ(text::unicodeToCp437(text::cp437Glyphs[0]), 0x20);
    EXPECT_EQ(text::unicodeToCp437(0), 0);
    // This also proves that no two bytes from 01h up share a glyph, as the reverse map could give
    // back only one of them.
    for (int b = 1; b < 256; ++b) EXPECT_EQ(text::unicodeToCp437(text::cp437Glyphs[b]), b) << "byte " << b;
}

TEST(Cp437, ReverseMap) {
    // Control codes map to themselves, so 01h is reached both from U+0001 here and from its glyph
    // ☺ below.
    for (char32_t c = 0; c < 0x80; ++c) EXPECT_EQ(text::unicodeToCp437(c), static_cast<int>(c));
    struct {
        char32_t codePoint;
        int byte;
    } cases[] = {
        {U'☺', 0x01},    {U'▼', 0x1F},    {U'←', 0x1B},        {U'⌂', 0x7F},   {U'é', 0x82},
        {U'═', 0xCD},    {U'β', 0xE1},    {U'μ', 0xE6},        {U'Ω', 0xEA},   {U'€', -1},
        {U'\u00A9', -1}, {U'\uFFFD', -1}, {U'\U0001F600', -1}, {0x110000, -1}, {0xFFFFFFFF, -1},
    };
    // A code point without a byte gives -1, even past 10FFFFh where no Unicode character exists.
    for (const auto& c : cases)
        EXPECT_EQ(text::unicodeToCp437(c.codePoint), c.byte) << "U+" << std::hex << static_cast<long>(c.codePoint);
}

TEST(Cp437, AsciiFallback) {
    for (int b = 0x20; b < 0x7F; ++b) EXPECT_EQ(cp437Ascii(static_cast<uint8_t>(b)), b);
    for (int b = 0; b < 256; ++b) {
        char a = cp437Ascii(static_cast<uint8_t>(b));
        EXPECT_TRUE(a >= 0x20 && a < 0x7F) << "byte " << b << " falls back to a control or high byte";
        char32_t c = text::cp437Glyphs[b];
        // Shades and blocks start at U+2580, so they need only pass the printable check above.
        if (c >= 0x2500 && c <= 0x257F) {
            // Box drawing: lines stay lines, every corner and junction is +.
            char expected = (c == 0x2500 || c == 0x2550) ? '-' : (c == 0x2502 || c == 0x2551) ? '|' : '+';
            EXPECT_EQ(a, expected) << "byte " << b;
        }
    }
    struct {
        uint8_t byte;
        char ascii;
    } cases[] = {
        {0x00, ' '}, {0x10, '>'}, {0x11, '<'}, {0x18, '^'}, {0x19, 'v'}, {0x80, 'C'},
        {0x82, 'e'}, {0x9A, 'U'}, {0xA4, 'n'}, {0xE1, 'B'}, {0xFF, ' '},
    };
    for (const auto& c : cases) EXPECT_EQ(cp437Ascii(c.byte), c.ascii) << "byte " << int(c.byte);
}

}  // namespace

TEST(Cp437, FileNamesFromUtf8) {
    struct {
        const char* utf8;
        const char* shown;
    } cases[] = {
        {"plain.txt", "plain.txt"},
        {"caf\xC3\xA9.txt", "caf\x82.txt"},      // é
        {"\xE2\x94\x80 box", "\xC4 box"},        // ─
        {"\xE4\xB8\xAD.txt", "?.txt"},           // no CP437 byte
        {"raw\xFF\x82.txt", "raw\xFF\x82.txt"},  // not UTF-8: kept
        {"\xC0\xAF", "\xC0\xAF"},                // overlong: not UTF-8
        {"\xE2\x94", "\xE2\x94"},                // cut short
    };
    // Bytes that are not UTF-8 are copied one for one, while a valid character without a byte
    // becomes a single ?, however many bytes it took.
    for (const auto& c : cases) {
        char out[64];
        utf8ToCp437(c.utf8, out, sizeof out);
        EXPECT_STREQ(out, c.shown) << c.utf8;
    }
    // Four bytes hold three characters and the closing zero, so the name is cut rather than
    // written past the end.
    char small[4];
    utf8ToCp437("abcdef", small, sizeof small);
    EXPECT_STREQ(small, "abc");
}
