/*
 * Decodes, checks and writes UTF-8. The lead byte gives a sequence's length, and each later byte
 * must lie in the range its lead and position allow. The backward decoder, the membership test and
 * the validator pick a starting byte and leave the verdict to the forward decoder, so all agree on
 * what is well formed.
 */
#include "text/utf8.h"

namespace text {

int utf8Following(uint8_t lead) {
    // C0h and C1h could only lead overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) return 1;
    if (lead >= 0xE0 && lead <= 0xEF) return 2;
    if (lead >= 0xF0 && lead <= 0xF4) return 3;
    return 0;
}

bool utf8ContinuationOk(uint8_t lead, size_t index, uint8_t b) {
    uint8_t low = 0x80, high = 0xBF;
    if (index == 1) {
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    }
    return b >= low && b <= high;
}

Decoded decodeUtf8(const uint8_t* data, size_t size, size_t at) {
    Decoded d;
    if (at >= size) return d;
    uint8_t lead = data[at];
    if (lead < 0x80) return {lead, 1};
    int following = utf8Following(lead);
    // Subtracting cannot wrap, since at < size here.
    if (following == 0 || size - at <= size_t(following)) return d;
    // Keeps the lead's payload bits, 0x0F for a three-byte lead: E2 82 AC gives 2h, then 82h, then
    // 20ACh.
    char32_t c = lead & (0x3F >> following);
    for (int i = 1; i <= following; ++i) {
        uint8_t b = data[at + size_t(i)];
        if (!utf8ContinuationOk(lead, size_t(i), b)) return d;
        c = (c << 6) | (b & 0x3F);
    }
    return {c, size_t(following) + 1};
}

Decoded decodeUtf8Before(const uint8_t* data, size_t end) {
    if (end == 0) return {};
    if (data[end - 1] < 0x80) return {data[end - 1], 1};
    if ((data[end - 1] & 0xC0) != 0x80) return {};
    for (size_t back = 2; back <= 4 && back <= end; ++back) {
        uint8_t b = data[end - back];
        if ((b & 0xC0) == 0x80) continue;
        Decoded d = decodeUtf8(data, end, end - back);
        // The sequence must end exactly at end: in C3 A9 A9 the lead is 3 back but its length is
        // 2, so the last byte is a stray.
        return d.length == back ? d : Decoded{};
    }
    return {};
}

bool inUtf8Sequence(const uint8_t* data, size_t size, size_t at) {
    // The caller keeps at below size; this read is not checked.
    if (data[at] < 0x80) return false;
    // The lead is at most three bytes back; a sequence found there must reach `at`.
    for (size_t back = 0; back <= 3 && back <= at; ++back) {
        uint8_t b = data[at - back];
        if ((b & 0xC0) == 0x80) continue;
        Decoded d = decodeUtf8(data, size, at - back);
        // The lead is back bytes before at, so a length of 2 covers back 0 and 1 only.
        return d.length > back;
    }
    return false;
}

bool isValidUtf8(std::string_view s) {
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    size_t i = 0;
    while (i < s.size()) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        Decoded d = decodeUtf8(p, s.size(), i);
        if (d.length == 0) return false;
        i += d.length;
    }
    return true;
}

bool appendUtf8(std::string& out, char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
    return true;
}

}  // namespace text
