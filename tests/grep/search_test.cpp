// The matcher library of grep.com: vector scans against a plain search, the
// streaming reader across block boundaries, code page 437 and name wildcards.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tools/common/cp437.h"
#include "tools/grep/search.h"
#include "tools/grep/wildcard.h"

namespace tvgrep {
namespace {

bool plainWordByte(uint8_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '_' || c >= 0x80;
}

uint8_t plainLower(uint8_t c) { return c >= 'A' && c <= 'Z' ? uint8_t(c + 32) : c; }

// The obvious search, written without the matcher's tables or filters.
size_t plainFind(const std::string& text, bool ignoreCase, bool wholeWord,
                 const std::string& data, size_t from, size_t to) {
  const size_t len = text.size();
  for (size_t s = from; s < to && s + len <= data.size(); ++s) {
    bool same = true;
    for (size_t k = 0; k < len && same; ++k) {
      uint8_t a = uint8_t(data[s + k]), b = uint8_t(text[k]);
      same = ignoreCase ? plainLower(a) == plainLower(b) : a == b;
    }
    if (!same) continue;
    if (wholeWord) {
      if (s > 0 && plainWordByte(uint8_t(data[s - 1]))) continue;
      if (s + len < data.size() && plainWordByte(uint8_t(data[s + len]))) continue;
    }
    return s;
  }
  return npos;
}

std::vector<SimdLevel> levels() {
  std::vector<SimdLevel> all{SimdLevel::scalar};
  if (bestSimdLevel() != SimdLevel::scalar) all.push_back(SimdLevel::sse2);
  if (bestSimdLevel() == SimdLevel::avx2) all.push_back(SimdLevel::avx2);
  return all;
}

const char* levelName(SimdLevel level) {
  return level == SimdLevel::avx2 ? "avx2" : level == SimdLevel::sse2 ? "sse2" : "scalar";
}

// A small alphabet makes near misses common: case pairs, word and non-word
// bytes, high bytes and NUL.
std::string randomBytes(std::mt19937& rng, size_t n) {
  static const char alphabet[] = "aAbB_ .x\x80\xc3\xff\n0";
  std::uniform_int_distribution<size_t> pick(0, sizeof alphabet - 1);  // includes the NUL
  std::string s(n, '\0');
  for (char& c : s) c = alphabet[pick(rng)];
  return s;
}

TEST(GrepSearch, EveryLevelAgreesWithAPlainSearchOnRandomInput) {
  const std::vector<SimdLevel> all = levels();
  for (uint32_t seed = 1; seed <= 3000; ++seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<size_t> needleLen(1, 6), dataLen(0, 300);
    std::string text = randomBytes(rng, needleLen(rng));
    for (char& c : text) {
      if (c == '\0') c = 'a';
    }
    std::string data = randomBytes(rng, dataLen(rng));
    // Plant the text now and then, with its letters' case flipped at random.
    if (seed % 3 == 0 && data.size() >= text.size()) {
      size_t at = std::uniform_int_distribution<size_t>(0, data.size() - text.size())(rng);
      for (size_t k = 0; k < text.size(); ++k) {
        char c = text[k];
        if (rng() % 2 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) c ^= 0x20;
        data[at + k] = c;
      }
    }
    const bool ignoreCase = rng() % 2, wholeWord = rng() % 2;
    const Needle needle = makeNeedle(text, ignoreCase, wholeWord);
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
    if (data.size() < text.size()) continue;
    size_t last = data.size() - text.size() + 1;
    size_t from = std::uniform_int_distribution<size_t>(0, last)(rng);
    size_t to = std::uniform_int_distribution<size_t>(from, last)(rng);
    for (auto [a, b] : {std::pair{size_t(0), last}, std::pair{from, to}}) {
      size_t want = plainFind(text, ignoreCase, wholeWord, data, a, b);
      for (SimdLevel level : all) {
        ASSERT_EQ(find(needle, bytes, data.size(), a, b, level), want)
            << "seed " << seed << " level " << levelName(level) << " range " << a << ".." << b;
      }
    }
  }
}

TEST(GrepSearch, LongTextsAndMatchesNearTheEndsOfTheRange) {
  // Matches at every offset of a buffer, so each vector width's tail is crossed.
  const std::string text = "Penguin_Static";
  for (bool ignoreCase : {false, true}) {
    Needle needle = makeNeedle(ignoreCase ? "pENGUIN_sTATIC" : text, ignoreCase, true);
    for (size_t size = text.size(); size <= 140; ++size) {
      for (size_t at = 0; at + text.size() <= size; ++at) {
        std::string data(size, ' ');
        data.replace(at, text.size(), text);
        const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
        for (SimdLevel level : levels()) {
          ASSERT_EQ(find(needle, bytes, size, 0, size - text.size() + 1, level), at)
              << "size " << size << " level " << levelName(level);
          // The same text glued to a word byte is no whole word.
          if (at > 0) {
            std::string glued = data;
            glued[at - 1] = '\xe9';
            ASSERT_EQ(find(needle, reinterpret_cast<const uint8_t*>(glued.data()), size, 0,
                           size - text.size() + 1, level),
                      npos);
          }
        }
      }
    }
  }
}

TEST(GrepSearch, WordBytesAndCaseFold) {
  struct Case {
    const char* text;
    bool ignoreCase, wholeWord;
    std::string data;
    size_t want;
  };
  const Case cases[] = {
      {"static", false, true, "int statics; static int", 13},
      {"static", false, true, "x_static static", 9},
      {"static", false, true, "static9 (static)", 9},
      {"static", false, true, "\xc3\xa9static static\xc3\xa9 static", 18},  // UTF-8 letters
      {"static", false, true, "static", 0},                                  // both ends open
      {"Static", true, false, "STATIC", 0},
      {"a", true, false, "\xc1\xe1 A", 3},  // only ASCII letters fold
      {"[x]", true, true, "a[x]b [X]", 6},  // the bytes around, not the text's own
      {"\x82", false, false, "caf\x82", 3},
  };
  for (const Case& c : cases) {
    Needle needle = makeNeedle(c.text, c.ignoreCase, c.wholeWord);
    EXPECT_EQ(find(needle, reinterpret_cast<const uint8_t*>(c.data.data()), c.data.size()),
              c.want)
        << c.text << " in " << c.data;
  }
}

// Hands out a string in pieces, as a file read in short or full reads.
struct Chunks {
  const std::string* data;
  size_t at = 0;
  std::mt19937* rng = nullptr;  // random piece sizes; null: as much as asked
  bool fail = false;
  size_t firstLen = npos;  // what the first read handed out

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
    if (self->firstLen == npos) self->firstLen = n;
    self->at += n;
    return long(n);
  }
};

TEST(GrepScanner, MatchesAcrossBlockBoundariesInEveryPieceSize) {
  for (uint32_t seed = 1; seed <= 2000; ++seed) {
    std::mt19937 rng(seed);
    std::string text = randomBytes(rng, 1 + rng() % 5);
    for (char& c : text) {
      if (c == '\0') c = 'b';
    }
    std::string data = randomBytes(rng, rng() % 400);
    for (char& c : data) {
      if (c == '\0' && rng() % 8 != 0) c = 'x';  // some files stay binary
    }
    const bool ignoreCase = rng() % 2, wholeWord = rng() % 2;
    const bool ragged = rng() % 2;
    const size_t block = 8 + rng() % 40;
    Scanner scanner({makeNeedle(text, ignoreCase, wholeWord)}, block);
    Chunks chunks{&data, 0, ragged ? &rng : nullptr};
    Scanner::Result got = scanner.scan(Chunks::read, &chunks, !ragged);

    // A NUL in the first read makes the file binary; else the whole file decides.
    Scanner::Result want = plainFind(text, ignoreCase, wholeWord, data, 0, data.size()) != npos
                               ? Scanner::Result::match
                               : Scanner::Result::noMatch;
    if (chunks.firstLen != npos &&
        std::memchr(data.data(), 0, chunks.firstLen) != nullptr) {
      want = Scanner::Result::binary;
    }
    ASSERT_EQ(got, want) << "seed " << seed << " block " << block << " ragged " << ragged;
  }
}

TEST(GrepScanner, BinaryOnlyByTheFirstBlockAndReadErrorsReported) {
  const Needle needle = makeNeedle("needle", false, false);
  Scanner scanner({needle}, 4096);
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

TEST(GrepScanner, EitherNeedleOfACp437TextMatches) {
  // "café" typed on the PC: 82h is é. A UTF-8 file and a CP437 file both hold it.
  std::vector<Needle> needles = needlesFor("caf\x82", false, true);
  ASSERT_EQ(needles.size(), 2u);
  EXPECT_EQ(needles[0].text, "caf\xc3\xa9");
  Scanner scanner(needles, 64);
  for (const std::string& data : {std::string(100, ' ') + "caf\xc3\xa9 au lait",
                                  std::string(100, ' ') + "un caf\x82."}) {
    Chunks c{&data};
    EXPECT_EQ(scanner.scan(Chunks::read, &c), Scanner::Result::match) << data;
  }
  for (const std::string& data : {std::string("caf\xe9"), std::string("caf\xc3\xa9s")}) {
    Chunks c{&data};
    EXPECT_EQ(scanner.scan(Chunks::read, &c), Scanner::Result::noMatch) << data;
  }
  EXPECT_EQ(needlesFor("plain", true, false).size(), 1u);
}

TEST(GrepCp437, HighHalfAndUtf8Forms) {
  EXPECT_EQ(tvtools::cp437ToUnicode(0x41), U'A');
  EXPECT_EQ(tvtools::cp437ToUnicode(0x80), U'\u00C7');
  EXPECT_EQ(tvtools::cp437ToUnicode(0x9E), U'\u20A7');
  EXPECT_EQ(tvtools::cp437ToUnicode(0xB3), U'\u2502');
  EXPECT_EQ(tvtools::cp437ToUnicode(0xE1), U'\u00DF');
  EXPECT_EQ(tvtools::cp437ToUnicode(0xFF), U'\u00A0');
  EXPECT_EQ(tvtools::cp437ToUtf8("a\x82z"), "a\xc3\xa9z");
  EXPECT_EQ(tvtools::cp437ToUtf8("\xc4\xdb"), "\xe2\x94\x80\xe2\x96\x88");
  EXPECT_EQ(tvtools::cp437ToUtf8("\x01 tab\t"), "\x01 tab\t");  // control bytes stay raw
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
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wildcardMatch(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
  }
  EXPECT_TRUE(hasWildcard("*.c"));
  EXPECT_TRUE(hasWildcard("a?"));
  EXPECT_FALSE(hasWildcard("plain.txt"));
}

}  // namespace
}  // namespace tvgrep
