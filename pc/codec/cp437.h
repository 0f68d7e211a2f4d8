// Code page 437 on the screen: what a terminal without UTF-8 shows, and file
// names turned into the screen's bytes. The glyphs themselves and the
// reverse map are the text library's (text/cp437.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc::codec {

// What a plain ASCII terminal shows: printable ASCII as itself, box
// drawing as + - |, everything else as a close ASCII character or '?'.
char cp437Ascii(uint8_t byte);

// A UTF-8 text (a file name) as code page 437 bytes for the screen: each
// character its CP437 byte, '?' where there is none; bytes that are not
// UTF-8 are kept. Writes at most outSize - 1 bytes and a terminator.
void utf8ToCp437(const char* text, char* out, size_t outSize);

}  // namespace pc::codec
