// The character classes and case pairs, from the Unicode data (text/unicode_props.h).
#pragma once

#include <cstdint>
#include <vector>

namespace text {

// The one word rule: letters, digits and other numbers, combining marks and
// connector punctuation such as '_' (general categories L*, N*, M*, Pc).
// Quotes, dashes, spaces (NBSP too), symbols and CJK punctuation are not.
bool isWordChar(char32_t codePoint);

// Combining marks (general categories M*): word characters that an editor
// shows joined to the character before them.
bool isCombiningMark(char32_t codePoint);

// The word rule for a byte that is not part of a UTF-8 sequence: by the CP437
// character it stands for. A table, for the scan's hot loop.
bool isCp437WordByte(uint8_t byte);

// Unicode simple case folding (one code point to one: K and the Kelvin sign to
// k, the long s to s, final sigma to sigma; the sharp s stays itself).
char32_t simpleFold(char32_t codePoint);

// Every code point whose simple folding equals that of `codePoint`, itself
// included, in ascending order. Covers the Basic Multilingual Plane, where every
// letter that CP437 holds has all its case partners.
std::vector<char32_t> caseVariants(char32_t codePoint);

// Screen columns a code point takes in a terminal: 2 for wide (CJK), 0 for
// combining marks and other zero-width characters, else 1.
int displayWidth(char32_t codePoint);

// An ASCII capital to its small letter; every other byte, CP437 letters from
// 80h up too, stays itself. For option letters, names and the fast path of
// simpleFold: wherever only ASCII is folded.
constexpr char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The CP437 byte that is `byte`'s simple case folding when code page 437 has it
// (É to é, Σ to σ, A to a), else `byte` itself.
uint8_t foldCp437Byte(uint8_t byte);

}  // namespace text
