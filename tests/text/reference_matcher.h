// A plain reference for the literal matcher, written without its tables,
// forms or filters: shared by its tests and the fuzz target.
#pragma once

#include <string_view>

#include "text/chars.h"
#include "text/cp437.h"
#include "text/matcher.h"
#include "text/utf8.h"

namespace texttest {

// The reference: at each start, each character of the text against the data's
// next character (a UTF-8 sequence, or a byte that is not part of one), compared
// after folding; the raw form byte by byte.
inline size_t referenceFind(std::string_view cp437Text, text::MatchOptions o, std::string_view data,
                            size_t& length, size_t from = 0) {
    auto* p = reinterpret_cast<const uint8_t*>(data.data());
    auto charAt = [&](size_t i, size_t& len) -> char32_t {
        text::Decoded d = text::decodeUtf8(p, data.size(), i);
        len = d.length ? d.length : 1;
        return d.length ? d.codePoint : text::cp437ToUnicode(p[i]);
    };
    auto wordBefore = [&](size_t at) {
        if (at == 0) return false;
        for (size_t back = 1; back <= 4 && back <= at; ++back) {
            text::Decoded d = text::decodeUtf8(p, at, at - back);
            if (d.length == back) return text::isWordChar(d.codePoint);
        }
        return text::isCp437WordByte(p[at - 1]);
    };
    auto wordAt = [&](size_t at) {
        if (at >= data.size()) return false;
        size_t len;
        return text::isWordChar(charAt(at, len));
    };
    auto same = [&](char32_t a, char32_t b) {
        return o.ignoreCase ? text::simpleFold(a) == text::simpleFold(b) : a == b;
    };
    for (size_t s = from; s < data.size(); ++s) {
        for (int form = 0; form < 2; ++form) {
            size_t i = s;
            bool ok = true;
            for (char t : cp437Text) {
                if (i >= data.size()) {
                    ok = false;
                    break;
                }
                char32_t want = text::cp437ToUnicode(uint8_t(t));
                if (form == 0) {
                    text::Decoded d = text::decodeUtf8(p, data.size(), i);
                    if (d.length == 0 || !same(d.codePoint, want)) {
                        ok = false;
                        break;
                    }
                    i += d.length;
                } else {
                    if (p[i] >= 0x80 && text::inUtf8Sequence(p, data.size(), i)) {
                        ok = false;
                        break;
                    }
                    char32_t have = text::cp437ToUnicode(p[i]);
                    if (!same(have, want)) {
                        ok = false;
                        break;
                    }
                    ++i;
                }
            }
            if (ok && o.wholeWord && (wordBefore(s) || wordAt(i))) ok = false;
            if (ok) {
                length = i - s;
                return s;
            }
        }
    }
    return text::npos;
}

}  // namespace texttest
