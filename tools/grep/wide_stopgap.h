// Names between bytes and UTF-16 until the platform layer's windows/wide.h is
// merged: UTF-8 decoded, every other byte as the lone surrogate U+DC00+byte,
// and back exactly. Goes when windows/wide.h comes.
#pragma once
#include <string>
#include <string_view>

#include "text/utf8.h"

namespace grep::wide {

inline std::wstring widen(std::string_view bytes) {
    std::wstring out;
    for (size_t i = 0; i < bytes.size();) {
        const text::Decoded d = text::decodeUtf8(bytes, i);
        if (d.length == 0) {
            out += wchar_t(0xDC00 + static_cast<unsigned char>(bytes[i++]));
        } else if (d.codePoint >= 0x10000) {
            out += wchar_t(0xD800 + ((d.codePoint - 0x10000) >> 10));
            out += wchar_t(0xDC00 + ((d.codePoint - 0x10000) & 0x3FF));
            i += d.length;
        } else {
            out += wchar_t(d.codePoint);
            i += d.length;
        }
    }
    return out;
}

inline std::string narrow(std::wstring_view w) {
    std::string out;
    for (size_t i = 0; i < w.size(); ++i) {
        char32_t c = w[i];
        if (c >= 0xDC80 && c <= 0xDCFF) {
            out += char(c - 0xDC00);
            continue;
        }
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < w.size() && w[i + 1] >= 0xDC00 && w[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(w[++i]) - 0xDC00);
        if (!text::appendUtf8(out, c)) {
            // Any other lone surrogate: its three bytes all the same (WTF-8).
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace grep::wide
