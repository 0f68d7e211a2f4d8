// Searching one file for grep.com: the streaming reader across block
// boundaries against a search of the whole text, binary files and read errors,
// both forms of a CP437 text, and name wildcards.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/text/utf8_cases.h"
#include "tools/grep/search.h"
#include "tools/grep/wildcard.h"

namespace grep {
namespace {

// A small alphabet makes near misses common: case pairs, word and non-word
// bytes, UTF-8 letters, broken sequences, raw CP437 letters and NUL.
std::string randomBytes(std::mt19937& rng, size_t n) {
    static const char* const pieces[] = {"a",        "A",        "b",    "B",    "_",
                                         " ",        ".",        "x",    "\x80", "\xc3",
                                         "\xc3\xa9", "\xc3\x89", "\x82", "\x90", "\xe2\x80\x94",
                                         "\xff",     "\n",       "0",    ""};
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        const char* p = pieces[rng() % std::size(pieces)];
        s += *p ? std::string(p) : std::string(1, '\0');
    }
    return s;
}

// Hands out a string in pieces, as a file read in short or full reads.
struct Chunks {
    const std::string* data;
    size_t at = 0;
    std::mt19937* rng = nullptr;  // random piece sizes; null: as much as asked
    bool fail = false;
    size_t firstLen = text::npos;  // what the first read handed out

    static long read(void* context, uint8_t* buf, size_t cap) {
        auto* self = static_cast<Chunks*>(context);
        if (self->fail && self->at > 0) {
            errno = EIO;
            return -1;
        }
        size_t left = self->data->size() - self->at;
        size_t n = std::min(left, cap);
        if (self->rng != nullptr && n > 0) n = std::uniform_int_distribution<size_t>(1, n)(*self->rng);
        std::memcpy(buf, self->data->data() + self->at, n);
        if (self->firstLen == text::npos) self->firstLen = n;
        self->at += n;
        return long(n);
    }
};

TEST(GrepScanner, MatchesAcrossBlockBoundariesInEveryPieceSize) {
    const std::string textChars = std::string("aAbB_ .x") + "\x82\x90";
    for (uint32_t seed = 1; seed <= 2000; ++seed) {
        std::mt19937 rng(seed);
        std::string t;
        for (size_t n = 1 + rng() % 5; n > 0; --n) t += textChars[rng() % textChars.size()];
        std::string data = randomBytes(rng, rng() % 300);
        for (char& c : data) {
            if (c == '\0' && rng() % 8 != 0) c = 'x';  // some files stay binary
        }
        const text::MatchOptions options{bool(rng() % 2), bool(rng() % 2)};
        const bool ragged = rng() % 2;
        const size_t block = 8 + rng() % 40;
        const text::Matcher matcher(t, options);
        Scanner scanner(matcher, block);
        Chunks chunks{&data, 0, ragged ? &rng : nullptr};
        Scanner::Result got = scanner.scan(Chunks::read, &chunks, !ragged);

        // A NUL in the first read makes the file binary; else the whole file decides.
        Scanner::Result want = matcher.find(data).found() ? Scanner::Result::match : Scanner::Result::noMatch;
        if (chunks.firstLen != text::npos && std::memchr(data.data(), 0, chunks.firstLen) != nullptr) {
            want = Scanner::Result::binary;
        }
        ASSERT_EQ(got, want) << "seed " << seed << " block " << block << " ragged " << ragged;
    }
}

TEST(GrepScanner, BinaryOnlyByTheFirstBlockAndReadErrorsReported) {
    const text::Matcher matcher("needle", {});
    Scanner scanner(matcher, 4096);
    std::string early = "needle\0rest" + std::string(10, 'x');
    early[6] = '\0';
    Chunks a{&early};
    EXPECT_EQ(scanner.scan(Chunks::read, &a), Scanner::Result::binary);

    std::string late(4096 * 3, 'x');
    late[4096 + 7] = '\0';
    late += "needle";
    Chunks b{&late};
    EXPECT_EQ(scanner.scan(Chunks::read, &b), Scanner::Result::match);

    std::string broken(9000, 'x');
    Chunks c{&broken, 0, nullptr, true};
    EXPECT_EQ(scanner.scan(Chunks::read, &c), Scanner::Result::readError);
    EXPECT_EQ(scanner.error(), EIO);

    std::string empty;
    Chunks d{&empty};
    EXPECT_EQ(scanner.scan(Chunks::read, &d), Scanner::Result::noMatch);
}

TEST(GrepScanner, EitherFormOfACp437TextMatches) {
    // "cafe" with an acute e typed on the PC: 82h is the e. A UTF-8 file and a
    // CP437 file both hold it; the edge is judged past a block boundary.
    const text::Matcher matcher("caf\x82", {false, true});
    Scanner scanner(matcher, 64);
    for (const std::string& data :
         {std::string(100, ' ') + "caf\xc3\xa9 au lait", std::string(100, ' ') + "un caf\x82."}) {
        Chunks c{&data};
        EXPECT_EQ(scanner.scan(Chunks::read, &c), Scanner::Result::match) << data;
    }
    for (const std::string& data : {std::string("caf\xe9"), std::string(61, ' ') + "caf\xc3\xa9s",
                                    std::string(62, ' ') + "caf\x82\x82"}) {
        Chunks c{&data};
        EXPECT_EQ(scanner.scan(Chunks::read, &c), Scanner::Result::noMatch) << data;
    }
}

TEST(GrepWildcard, Patterns) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {"*", "a", true},
        {"*", ".hidden", true},
        {"*.c", "main.c", true},
        {"*.c", "main.h", false},
        {"*.c", "main.cc", false},
        {"*.*", "Makefile", false},
        {"?.c", "a.c", true},
        {"?.c", "\xc3\xa9.c", true},  // one character of two bytes
        {"?.c", "\xe9.c", true},      // not UTF-8: one byte
        {"??", "\xc3\xa9", false},
        {"a*b*c", "axxbyyc", true},
        {"a*b*c", "axxbyyd", false},
        {"*x*", "aaaa", false},
        {"letter.txt", "letter.txt", true},
        {"letter.txt", "LETTER.TXT", false},
        {"with blank*", "with blank.txt", true},
        {"?x", "\xe2\x82x", false},
        {"*?", "\xe2\x82\xac", true},  // the star never splits a character
        {"*\x82\xac", "\xe2\x82\xac", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wildcardMatch(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
    }
    // '?' takes a well-formed UTF-8 sequence whole, anything else byte by byte:
    // the decoder's table of edge sequences, one '?' per character.
    for (const texttest::Utf8Case& c : texttest::utf8Cases) {
        size_t characters = c.length == c.bytes.size() ? 1 : c.bytes.size();
        EXPECT_TRUE(wildcardMatch(std::string(characters, '?'), c.bytes)) << c.name;
        EXPECT_FALSE(wildcardMatch(std::string(characters + 1, '?'), c.bytes)) << c.name;
        if (characters > 1) {
            EXPECT_FALSE(wildcardMatch(std::string(characters - 1, '?'), c.bytes)) << c.name;
        }
    }
    EXPECT_TRUE(hasWildcard("*.c"));
    EXPECT_TRUE(hasWildcard("a?"));
    EXPECT_FALSE(hasWildcard("plain.txt"));
}

}  // namespace
}  // namespace grep
