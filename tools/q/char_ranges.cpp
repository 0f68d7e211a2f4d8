/*
 * Walks the code points upwards and grows each run as far as `in` holds.
 */
#include "char_ranges.h"

namespace q {

std::vector<std::pair<char32_t, char32_t>> charRanges(char32_t first, bool (*in)(char32_t)) {
    constexpr char32_t lastCodePoint = 0x10FFFF;
    std::vector<std::pair<char32_t, char32_t>> ranges;
    for (char32_t c = first; c <= lastCodePoint; ++c) {
        if (!in(c)) continue;
        char32_t last = c;
        while (last < lastCodePoint && in(last + 1)) ++last;
        ranges.emplace_back(c, last);
        // The loop goes on at last + 1, so runs never overlap.
        c = last;
    }
    return ranges;
}

}  // namespace q
