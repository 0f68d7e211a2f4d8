// Strict UTF-8: overlong forms, surrogates, values past U+10FFFF and truncated
// sequences are not characters. Every reader of UTF-8 in the tree goes through here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace text {

// How many continuation bytes follow `lead` in a well-formed sequence; 0 when
// `lead` cannot start one (ASCII, a continuation byte, C0h, C1h, F5h..FFh).
int utf8Following(uint8_t lead);

// Whether `b` may stand at position `index` (1..3) of a sequence led by `lead`.
// The second byte is narrowed for E0h, EDh, F0h and F4h, which is what rules out
// overlong forms, surrogates and values past U+10FFFF.
bool utf8ContinuationOk(uint8_t lead, size_t index, uint8_t b);

struct Decoded {
    char32_t codePoint = 0;
    size_t length = 0;  // 0: the bytes at that place are no well-formed sequence
};

// The sequence starting at data[at] (ASCII is a sequence of one byte).
Decoded decodeUtf8(const uint8_t* data, size_t size, size_t at);
inline Decoded decodeUtf8(std::string_view s, size_t at) {
    return decodeUtf8(reinterpret_cast<const uint8_t*>(s.data()), s.size(), at);
}

// The sequence that ends just before data[end]; length 0 when the byte there
// is not the last byte of a well-formed sequence.
Decoded decodeUtf8Before(const uint8_t* data, size_t end);

// Whether data[at] belongs to a well-formed multi-byte sequence (a byte from
// 80h up that is not, is a character of its own: CP437).
bool inUtf8Sequence(const uint8_t* data, size_t size, size_t at);

bool isValidUtf8(std::string_view s);

// Appends the UTF-8 form of `codePoint`; false (and nothing appended) for a
// surrogate or a value past U+10FFFF.
bool appendUtf8(std::string& out, char32_t codePoint);

}  // namespace text
