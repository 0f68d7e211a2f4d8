#include "windows/wide.h"

#include <cstdint>

#include "text/utf8.h"

namespace windows {

namespace {

// A lone surrogate, which UTF-8 proper has no form for, in the three bytes
// WTF-8 gives it, so that any name the system holds comes back whole.
void appendLoneSurrogate(std::string& out, char32_t unit) {
    out += static_cast<char>(0xE0 | (unit >> 12));
    out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (unit & 0x3F));
}

}  // namespace

std::wstring widen(std::string_view bytes) {
    std::wstring out;
    out.reserve(bytes.size());
    // Overlong forms, encoded surrogates and code points above 10FFFF are not
    // well formed (text::decodeUtf8): each of their bytes stands for itself.
    size_t at = 0;
    while (at < bytes.size()) {
        const text::Decoded d = text::decodeUtf8(bytes, at);
        const char32_t cp = d.codePoint;
        if (d.length == 0) {
            out += static_cast<wchar_t>(0xDC00 + static_cast<unsigned char>(bytes[at]));
            ++at;
            continue;
        }
        if (cp >= 0x10000) {
            out += static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<wchar_t>(cp);
        }
        at += d.length;
    }
    return out;
}

std::string narrow(std::wstring_view wide) {
    std::string out;
    out.reserve(wide.size());
    for (size_t i = 0; i < wide.size(); ++i) {
        char32_t unit = static_cast<uint16_t>(wide[i]);
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < wide.size()) {
            char32_t low = static_cast<uint16_t>(wide[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                text::appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        if (unit >= 0xDC80 && unit <= 0xDCFF)
            out += static_cast<char>(unit - 0xDC00);
        else if (!text::appendUtf8(out, unit))
            appendLoneSurrogate(out, unit);
    }
    return out;
}

}  // namespace windows
