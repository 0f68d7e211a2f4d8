// Code page 437, the front end's character set, as far as the companions
// need it: the texts they are handed are CP437, the files they meet UTF-8.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tvtools {

// Unicode code point of a CP437 byte (bytes below 80h are ASCII here: the
// search text's control bytes stay what they are).
char32_t cp437ToUnicode(uint8_t byte);

// The UTF-8 form of a CP437 text.
std::string cp437ToUtf8(std::string_view text);

}  // namespace tvtools
