// The three Unicode properties the character rules are built on. Two sources
// give them: libutf8proc where the system has it, and tables generated from
// it (text/unicode_tables.cpp) where it has not; the build picks one.
#pragma once

#include <cstdint>

namespace text::unicode {

enum class CharClass : uint8_t {
    other,
    word,  // general categories L*, N*, Pc
    mark,  // general categories M*: word characters too
};

// Code points from 80h up.
CharClass charClass(char32_t codePoint);
// Unicode simple case folding, for code points from 80h up to 10FFFFh that are
// no surrogates.
char32_t simpleFold(char32_t codePoint);
// Terminal columns: 0, 1 or 2.
int width(char32_t codePoint);

}  // namespace text::unicode

namespace text::tables {

// The same three from the generated tables.
unicode::CharClass charClass(char32_t codePoint);
char32_t simpleFold(char32_t codePoint);
int width(char32_t codePoint);

}  // namespace text::tables
