// Code page 437, the front end's character set, as far as the search program needs it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tvgrep {

// Unicode code point of a CP437 byte (bytes below 80h are ASCII here: the
// search text's control bytes stay what they are).
char32_t cp437ToUnicode(uint8_t byte);

// The UTF-8 form of a CP437 text.
std::string cp437ToUtf8(std::string_view text);

}  // namespace tvgrep
