// The edges of well-formed UTF-8, for the decoder and for '?' in a name pattern.
#pragma once

#include <cstddef>
#include <string>

namespace texttest {

struct Utf8Case {
    const char* name;
    std::string bytes;
    size_t length;  // of the sequence at 0; 0: invalid
    char32_t codePoint;
};

// The edges of well-formedness: each range's first and last member and the
// forms just outside.
inline const Utf8Case utf8Cases[] = {
    {"ascii", "A", 1, 'A'},
    {"two bytes, lowest", "\xC2\x80", 2, 0x80},
    {"two bytes, highest", "\xDF\xBF", 2, 0x7FF},
    {"overlong two (C0)", "\xC0\xAF", 0, 0},
    {"overlong two (C1)", "\xC1\xBF", 0, 0},
    {"three bytes, lowest", "\xE0\xA0\x80", 3, 0x800},
    {"overlong three", "\xE0\x9F\xBF", 0, 0},
    {"last before surrogates", "\xED\x9F\xBF", 3, 0xD7FF},
    {"surrogate, first", "\xED\xA0\x80", 0, 0},
    {"surrogate, last", "\xED\xBF\xBF", 0, 0},
    {"first after surrogates", "\xEE\x80\x80", 3, 0xE000},
    {"BMP, last", "\xEF\xBF\xBF", 3, 0xFFFF},
    {"four bytes, lowest", "\xF0\x90\x80\x80", 4, 0x10000},
    {"overlong four", "\xF0\x8F\xBF\xBF", 0, 0},
    {"highest code point", "\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
    {"past U+10FFFF", "\xF4\x90\x80\x80", 0, 0},
    {"F5 lead", "\xF5\x80\x80\x80", 0, 0},
    {"FF", "\xFF", 0, 0},
    {"lone continuation", "\x80", 0, 0},
    {"truncated two", "\xC3", 0, 0},
    {"truncated three", "\xE2\x80", 0, 0},
    {"truncated four", "\xF0\x9F\x98", 0, 0},
    {"continuation replaced by ASCII", "\xE2\x41\x80", 0, 0},
    {"euro sign", "\xE2\x82\xAC", 3, 0x20AC},
};

}  // namespace texttest
