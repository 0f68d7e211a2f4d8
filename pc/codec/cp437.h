// Code page 437 on the screen: the glyph table of the text library, and what a
// terminal without UTF-8 shows in its place.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/cp437.h"

namespace pc::codec {

// The code point shown for each byte: the pictographs at 01h..1Fh, the box
// drawing characters, and 7Fh as U+2302. 00h shows as a blank.
inline constexpr const char32_t (&cp437ToUnicode)[256] = text::cp437Glyphs;

// The UTF-8 form of each byte's glyph, zero-terminated (at most 3 bytes).
inline const char* cp437Utf8(uint8_t byte) { return text::cp437GlyphUtf8(byte); }

// What a plain ASCII terminal shows: printable ASCII as itself, box
// drawing as + - |, everything else as a close ASCII character or '?'.
char cp437Ascii(uint8_t byte);

// The byte for a code point, or -1 when code page 437 has none. ASCII maps
// to itself.
inline int unicodeToCp437(char32_t codePoint) { return text::unicodeToCp437(codePoint); }

// A UTF-8 text (a file name) as code page 437 bytes for the screen: each
// character its CP437 byte, '?' where there is none; bytes that are not
// UTF-8 are kept. Writes at most outSize - 1 bytes and a terminator.
void utf8ToCp437(const char* text, char* out, size_t outSize);

}  // namespace pc::codec
