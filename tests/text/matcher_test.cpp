// The literal matcher: a table of word-edge and case cases, and every SIMD level
// against a plain reference that decodes and folds character by character.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/text/reference_matcher.h"
#include "text/chars.h"
#include "text/cp437.h"
#include "text/matcher.h"
#include "text/utf8.h"

namespace {

using text::Match;
using text::MatchOptions;

// One search and its expected result. The needle is CP437 while the data is UTF-8, raw bytes or a
// mix, so the two can differ in length for the same characters. A row that expects no match stops
// at offset and leaves the other two fields at their defaults.
struct Case {
    const char* name;
    std::string text;  // CP437
    MatchOptions options;
    std::string data;
    size_t offset;  // text::npos: none
    // Counted in bytes of the data, not of the needle: the six bytes of "m\x81ller" match seven
    // bytes when the data spells the letter as C3 9C.
    size_t length = 0;
    // True when the match is expected in the single-byte CP437 form instead of UTF-8.
    bool raw = false;
};

// The first flag is ignoreCase, the second wholeWord.
constexpr MatchOptions plain{false, false};
constexpr MatchOptions word{false, true};
constexpr MatchOptions nocase{true, false};
constexpr MatchOptions both{true, true};
constexpr size_t none = text::npos;

// clang-format off
const Case cases[] = {
    {"curly quotes are edges", "hello", word, "say \xE2\x80\x9Chello\xE2\x80\x9D", 7, 5},
    {"em dash is an edge", "hello", word, "one\xE2\x80\x94hello\xE2\x80\x94two", 6, 5},
    {"NBSP is an edge", "hello", word, "a\xC2\xA0hello\xC2\xA0" "b", 3, 5},
    {"full-width brackets are edges", "static", word, "\xEF\xBC\x88static\xEF\xBC\x89", 3, 6},
    {"hiragana is a word character", "static", word, "\xE3\x81\x82static", none},
    {"e acute is a word character", "caf", word, "caf\xC3\xA9", none},
    {"combining mark is a word character", "cafe", word, "cafe\xCC\x81", none},
    {"underscore joins", "x", word, "a_x x_b", none},
    {"digits join", "x", word, "1x x2 x", 6, 1},
    {"hyphen is an edge", "x", word, "color-x", 6, 1},
    {"text edges are word edges", "ab", word, "ab", 0, 2},
    {"text starting with a non-word character", "-x", word, "a-x -x", 4, 2},
    {"raw CP437 letter before is a word character", "llo", word, "he\x82llo", none},
    {"Latin-1 byte on its own goes by its CP437 character", "x", word, "\xC4x", 1, 1},  // ─
    {"MUELLER found for mueller", "m\x81ller", nocase, "Herr M\xC3\x9CLLER", 5, 7},
    {"Mueller found for MUELLER", "M\x9ALLER", nocase, "m\xC3\xBCller", 0, 7},
    {"raw CP437 MUELLER for mueller", "m\x81ller", nocase, "M\x9ALLER", 0, 6, true},
    {"raw CP437 e acute", "\x82", plain, "caf\x82 ", 3, 1, true},
    {"raw CP437 E acute, ignore case", "\x82", both, "caf\x90", none},  // É after f: one word
    {"raw CP437 E acute alone, ignore case", "\x82", both, "caf \x90", 4, 1, true},
    {"raw byte inside a UTF-8 sequence is no match", "\x82", plain, "\xE2\x82\xAC", none},
    {"UTF-8 form wins a tie", "\x82", plain, "\xC3\xA9", 0, 2},
    {"Kelvin sign folds to k", "kernel", nocase, "\xE2\x84\xAA" "ernel", 0, 8},
    {"long s folds to s", "static", both, "x \xC5\xBFtatic y", 2, 7},
    {"final sigma folds to sigma", "\xE5", nocase, "\xCF\x82", 0, 2},
    {"sharp s does not fold to ss", "\xE1", nocase, "ss SS", none},
    {"case kept without ignore case", "Penguin", plain, "penguin PENGUIN Penguin", 16, 7},
    {"earliest start wins over a later anchor", "sk", nocase, "\xC5\xBFK", 0, 3},
    {"tab in the text", "a\tb", plain, "a b a\tb", 4, 3},
};
// clang-format on

TEST(Matcher, WordEdgesAndCase) {
    for (const Case& c : cases) {
        text::Matcher m(c.text, c.options);
        for (auto level : {text::SimdLevel::scalar, text::SimdLevel::sse2, text::bestSimdLevel()}) {
            // Padding puts the data past one vector, so the vector loop sees it too.
            for (size_t pad : {size_t(0), size_t(70)}) {
                // Spaces are not word characters, so padding leaves the word-edge results alone:
                // "ab" matches between the ends of the data at pad 0 and between spaces at pad 70.
                // Offsets in the table are for unpadded data, so the x expected at 6 is found at
                // 76 with pad 70.
                std::string data = std::string(pad, ' ') + c.data + std::string(pad, ' ');
                auto* p = reinterpret_cast<const uint8_t*>(data.data());
                Match got = m.findIn(p, data.size(), 0, data.size(), level);
                // A miss is checked apart because none + pad would no longer equal none.
                if (c.offset == none) {
                    EXPECT_FALSE(got.found()) << c.name << " pad " << pad;
                } else {
                    EXPECT_EQ(got.offset, c.offset + pad) << c.name << " pad " << pad;
                    EXPECT_EQ(got.length, c.length) << c.name;
                    EXPECT_EQ(got.rawCp437, c.raw) << c.name;
                }
            }
        }
    }
}

TEST(Matcher, SearchFromTheMiddleSeesTheRealNeighbours) {
    text::Matcher m("x", word);
    // The search starts on the x itself, yet the a before the start still counts as its neighbour
    // and rules it out.
    EXPECT_FALSE(m.find("ax", 1).found());
    // The x at 0 lies before the start and the one at 3 follows an a, which leaves 5. The offset
    // counts from the start of the data, not from where the search began.
    EXPECT_EQ(m.find("x ax x", 1).offset, 5u);
    // Non-overlapping walk, as a replace takes them.
    text::Matcher aa("aa", plain);
    std::string data = "aaaaa";
    size_t count = 0;
    // Hits come at 0 and 2; the search from 4 has a single a left and ends the walk. Advancing by
    // one byte instead would count four.
    for (Match hit = aa.find(data); hit.found(); hit = aa.find(data, hit.offset + hit.length)) ++count;
    EXPECT_EQ(count, 2u);
    // An empty hit would have length 0, and a walk like the one above would never advance.
    EXPECT_FALSE(text::Matcher("", plain).find("abc").found());
}

TEST(Matcher, AgreesWithTheReferenceOnRandomText) {
    // Texts and data drawn from a small alphabet of look-alikes, so that case
    // variants, edges, raw bytes and broken sequences meet often.
    const std::string pieces[] = {"s",        "S",        "\xC5\xBF",     "k",    "K",        "\xE2\x84\xAA",
                                  "e",        "\xC3\xA9", "\xC3\x89",     "\x82", "\x90",     " ",
                                  "_",        "-",        "\xE2\x80\x94", "\xC3", "\xE2\x82", "\x81",
                                  "\xC3\xBC", "\xCF\x82", "\xCF\x83",     "\xE5", "a",        "1"};
    // Needles are CP437, so the accented and Greek letters are single bytes here, in both cases.
    const std::string textChars = std::string("sSkKeE_- a1") + "\x82\x90\x81\x9A\xE4\xE5";
    // The fixed seed gives the same rounds on each run, so a failure can be reproduced.
    std::mt19937 rng(12);
    for (int round = 0; round < 3000; ++round) {
        std::string t;
        // One to three characters, never none: without wholeWord the reference accepts an empty
        // needle at offset 0 of non-empty data, where the matcher reports no match.
        size_t tl = 1 + rng() % 3;
        for (size_t i = 0; i < tl; ++i) t += textChars[rng() % textChars.size()];
        std::string data;
        size_t dl = rng() % 60;
        // Neighbouring pieces can join into a new character: C3 followed by 82 is a valid two-byte
        // sequence, so that 82 no longer counts as a raw byte.
        for (size_t i = 0; i < dl; ++i) data += pieces[rng() % std::size(pieces)];
        MatchOptions o{bool(rng() & 1), bool(rng() & 2)};
        size_t wantLength = 0;
        // The reference tries the UTF-8 form before the raw one at each start, the same tie rule
        // the table expects. It sets wantLength only on a hit, which is why lengths are compared
        // only then.
        size_t want = texttest::referenceFind(t, o, data, wantLength);
        text::Matcher m(t, o);
        auto* p = reinterpret_cast<const uint8_t*>(data.data());
        for (auto level : {text::SimdLevel::scalar, text::SimdLevel::sse2, text::bestSimdLevel()}) {
            Match got = m.findIn(p, data.size(), 0, data.size(), level);
            // This covers misses too: a failed match must carry npos as its offset.
            ASSERT_EQ(got.offset, want)
                << "text [" << t << "] data [" << data << "] i" << o.ignoreCase << " w" << o.wholeWord;
            if (want != text::npos) {
                ASSERT_EQ(got.length, wantLength);
            }
        }
    }
}

}  // namespace
