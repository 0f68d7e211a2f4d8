// Code page 437 text to UTF-8, for the texts the front end hands over.
#pragma once

#include <string>
#include <string_view>

namespace tvmacro {

// Bytes 00h..7Fh stay as they are (control bytes included: they are data
// here, not glyphs); 80h..FFh become the UTF-8 form of their CP437 character.
std::string cp437ToUtf8(std::string_view text);

// The Unicode code point of a byte 80h..FFh.
char32_t cp437HighToUnicode(unsigned char byte);

}  // namespace tvmacro
