// The character rules: strict UTF-8, the CP437 table, the word rule, case folding.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/system.h"
#include "tests/text/utf8_cases.h"
#include "text/chars.h"
#include "text/cp437.h"
#include "text/utf8.h"

namespace {

using texttest::Utf8Case;
using texttest::utf8Cases;

TEST(Utf8, DecodesWellFormedSequencesOnly) {
    for (const Utf8Case& c : utf8Cases) {
        text::Decoded d = text::decodeUtf8(c.bytes, 0);
        EXPECT_EQ(d.length, c.length) << c.name;
        if (c.length != 0) {
            EXPECT_EQ(d.codePoint, c.codePoint) << c.name;
            // The encoder gives the same bytes back, and the sequence decodes from its end too.
            std::string again;
            EXPECT_TRUE(text::appendUtf8(again, c.codePoint));
            EXPECT_EQ(again, c.bytes) << c.name;
            auto* p = reinterpret_cast<const uint8_t*>(c.bytes.data());
            EXPECT_EQ(text::decodeUtf8Before(p, c.bytes.size()).length, c.length) << c.name;
        }
        EXPECT_EQ(text::isValidUtf8(c.bytes), c.length == c.bytes.size()) << c.name;
    }
}

TEST(Utf8, EncoderRefusesWhatIsNoCharacter) {
    std::string out;
    EXPECT_FALSE(text::appendUtf8(out, 0xD800));
    EXPECT_FALSE(text::appendUtf8(out, 0xDFFF));
    EXPECT_FALSE(text::appendUtf8(out, 0x110000));
    EXPECT_EQ(out, "");
}

TEST(Utf8, TellsWhichBytesBelongToASequence) {
    // "é" in UTF-8, a raw CP437 é, the euro sign, a truncated sequence.
    const std::string s =
        "a\xC3\xA9"
        "b\x82"
        "c\xE2\x82\xAC"
        "d\xE2\x82";
    auto* p = reinterpret_cast<const uint8_t*>(s.data());
    const bool expected[] = {false, true, true, false, false, false, true, true, true, false, false, false};
    ASSERT_EQ(s.size(), std::size(expected));
    for (size_t i = 0; i < s.size(); ++i) EXPECT_EQ(text::inUtf8Sequence(p, s.size(), i), expected[i]) << i;
}

TEST(Cp437, HighHalfAgreesWithTheSystemConverter) {
    if (!support::systemCp437ToUtf8(0x80)) GTEST_SKIP() << "no CP437 converter in this C library";
    for (int b = 0x80; b <= 0xFF; ++b) {
        std::optional<std::string> system = support::systemCp437ToUtf8(static_cast<unsigned char>(b));
        ASSERT_TRUE(system && !system->empty()) << b;
        EXPECT_EQ(text::cp437ToUtf8(std::string(1, static_cast<char>(b))), *system)
            << "byte " << std::hex << b;
    }
}

TEST(Cp437, RoundTripsEveryHighByteThroughUtf8) {
    for (int b = 0x80; b < 0x100; ++b) {
        std::string one(1, char(b));
        std::string utf8 = text::cp437ToUtf8(one);
        EXPECT_TRUE(text::isValidUtf8(utf8)) << b;
        EXPECT_EQ(text::utf8ToCp437(utf8), one) << b;
    }
    // Control bytes stay what they are in a text; only the screen draws them as glyphs.
    EXPECT_EQ(text::cp437ToUtf8("\t\n"), "\t\n");
    EXPECT_EQ(text::cp437Glyphs[0x01], U'\u263A');
    EXPECT_EQ(text::utf8ToCp437("na\xC3\xAFve \xE2\x82\xAC \xFF"), "na\x8Bve ? \xFF");
}

struct WordCase {
    const char* name;
    char32_t c;
    bool word;
};

const WordCase wordCases[] = {
    {"letter", U'a', true},
    {"digit", U'7', true},
    {"underscore", U'_', true},
    {"e acute", U'\u00E9', true},
    {"Greek sigma", U'\u03C3', true},
    {"hiragana a", U'\u3042', true},
    {"CJK ideograph", U'\u4E2D', true},
    {"combining acute", U'\u0301', true},
    {"superscript two (No)", U'\u00B2', true},
    {"Roman numeral one (Nl)", U'\u2160', true},
    {"undertie (Pc)", U'\u203F', true},
    {"hyphen", U'-', false},
    {"left curly quote", U'\u201C', false},
    {"right curly quote", U'\u201D', false},
    {"em dash", U'\u2014', false},
    {"NBSP", U'\u00A0', false},
    {"full-width paren", U'\uFF08', false},
    {"ideographic full stop", U'\u3002', false},
    {"corner bracket", U'\u300C', false},
    {"box drawing", U'\u2500', false},
    {"zero width joiner", U'\u200D', false},
    {"space", U' ', false},
};

TEST(Chars, OneWordRule) {
    for (const WordCase& c : wordCases) EXPECT_EQ(text::isWordChar(c.c), c.word) << c.name;
    // A byte on its own is judged by its CP437 character.
    EXPECT_TRUE(text::isCp437WordByte(0x82));   // é
    EXPECT_TRUE(text::isCp437WordByte(0xE0));   // α
    EXPECT_FALSE(text::isCp437WordByte(0xC4));  // ─
    EXPECT_FALSE(text::isCp437WordByte(0xFF));  // NBSP
    EXPECT_FALSE(text::isCp437WordByte('-'));
}

// Only A to Z move: the bytes beside them and CP437 capitals (8Eh, Ä) stay.
TEST(Chars, LowerAscii) {
    const std::pair<char, char> cases[] = {
        {'A', 'a'}, {'Z', 'z'}, {'M', 'm'}, {'a', 'a'}, {'z', 'z'}, {'@', '@'},
        {'[', '['}, {'`', '`'}, {'{', '{'}, {'1', '1'}, {'\x8E', '\x8E'}, {'\0', '\0'},
    };
    for (auto [from, to] : cases) EXPECT_EQ(text::lowerAscii(from), to) << int(uint8_t(from));
}

TEST(Chars, SimpleCaseFolding) {
    const std::pair<char32_t, char32_t> folds[] = {
        {U'A', U'a'},           {U'\u00C9', U'\u00E9'}, {U'\u00DC', U'\u00FC'},
        {U'\u03A3', U'\u03C3'}, {U'\u03C2', U'\u03C3'},  // final sigma
        {U'\u212A', U'k'},      {U'\u017F', U's'},       // Kelvin sign, long s
        {U'\u00B5', U'\u03BC'}, {U'\u1E9E', U'\u00DF'},  // micro sign, capital sharp s
        {U'\u00DF', U'\u00DF'}, {U'\u0130', U'\u0130'},  // no simple folding
        {U'-', U'-'},
    };
    for (auto [from, to] : folds) EXPECT_EQ(text::simpleFold(from), to) << uint32_t(from);

    EXPECT_EQ(text::caseVariants(U'k'), (std::vector<char32_t>{U'K', U'k', U'\u212A'}));
    EXPECT_EQ(text::caseVariants(U'\u00E5'), (std::vector<char32_t>{U'\u00C5', U'\u00E5', U'\u212B'}));
    EXPECT_EQ(text::caseVariants(U'\u03C3'), (std::vector<char32_t>{U'\u03A3', U'\u03C2', U'\u03C3'}));
    EXPECT_EQ(text::caseVariants(U'-'), (std::vector<char32_t>{U'-'}));

    EXPECT_EQ(text::foldCp437Byte(0x90), 0x82);  // É é
    EXPECT_EQ(text::foldCp437Byte(0x9A), 0x81);  // Ü ü
    EXPECT_EQ(text::foldCp437Byte(0xA5), 0xA4);  // Ñ ñ
    EXPECT_EQ(text::foldCp437Byte(0xE4), 0xE5);  // Σ σ
    EXPECT_EQ(text::foldCp437Byte('Q'), 'q');
    EXPECT_EQ(text::foldCp437Byte(0xE1), 0xE1);  // ß
}

}  // namespace
