// Code page 437, the PC's character set, to and from Unicode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace text {

// The glyph shown for each byte on the screen: the pictographs at 01h..1Fh, the
// box drawing characters, and 7Fh as U+2302. 00h shows as a blank.
extern const char32_t cp437Glyphs[256];

// The character a byte stands for in a text (a search text, a file's raw bytes):
// below 80h ASCII, control bytes included; from 80h up the glyph.
char32_t cp437ToUnicode(uint8_t byte);

// The UTF-8 form of each byte's glyph, zero-terminated (at most 3 bytes).
const char* cp437GlyphUtf8(uint8_t byte);

// The byte for a code point, or -1 when code page 437 has none. ASCII maps to
// itself; a few look-alikes people type map to the glyph's byte (Greek beta to
// the sharp s, the micro sign's Greek twin, the ohm sign...).
int unicodeToCp437(char32_t codePoint);

// A CP437 text in UTF-8 (each byte as cp437ToUnicode has it).
std::string cp437ToUtf8(std::string_view cp437Text);

// A UTF-8 text (a file name) in CP437: each character its byte, '?' where code
// page 437 has none; bytes that are not UTF-8 are kept as they are.
std::string utf8ToCp437(std::string_view utf8Text);

}  // namespace text
