#include "text/chars.h"

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <unordered_map>

#include "text/cp437.h"

namespace text {

namespace {

struct ByteTables {
    bool word[256];
    uint8_t fold[256];
};

ByteTables makeByteTables() {
    ByteTables t{};
    for (int b = 0; b < 256; ++b) {
        t.word[b] = isWordChar(cp437ToUnicode(uint8_t(b)));
        char32_t f = simpleFold(cp437ToUnicode(uint8_t(b)));
        int back = f < 0x80 ? int(f) : unicodeToCp437(f);
        // Only a byte whose own character folds to `f`: no look-alike aliases.
        t.fold[b] = uint8_t(back >= 0 && simpleFold(cp437ToUnicode(uint8_t(back))) == f ? back : b);
    }
    return t;
}

const ByteTables& byteTables() {
    static const ByteTables tables = makeByteTables();
    return tables;
}

// Folding target -> every code point of the plane that folds to it.
const std::unordered_map<char32_t, std::vector<char32_t>>& foldClasses() {
    static const auto classes = [] {
        std::unordered_map<char32_t, std::vector<char32_t>> m;
        for (char32_t c = 0; c < 0x10000; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF) continue;
            char32_t f = simpleFold(c);
            if (f != c) {
                auto& v = m[f];
                if (v.empty()) v.push_back(f);
                v.push_back(c);
            }
        }
        for (auto& [target, v] : m) std::sort(v.begin(), v.end());
        return m;
    }();
    return classes;
}

}  // namespace

bool isWordChar(char32_t c) {
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    switch (utf8proc_category(utf8proc_int32_t(c))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
    case UTF8PROC_CATEGORY_PC: return true;
    default: return false;
    }
}

bool isCombiningMark(char32_t c) {
    switch (utf8proc_category(utf8proc_int32_t(c))) {
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ME: return true;
    default: return false;
    }
}

bool isCp437WordByte(uint8_t byte) { return byteTables().word[byte]; }

char32_t simpleFold(char32_t c) {
    if (c < 0x80) return char32_t(lowerAscii(char(c)));
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return c;
    // libutf8proc has the full folding; where that is one code point it is also
    // the simple one. Where it is several (the sharp s to "ss"), the simple folding
    // is the lower case form for the capitals that have one of their own (capital
    // sharp s, the Greek capitals with iota) and the character itself otherwise;
    // dotted capital I has no simple folding at all.
    utf8proc_int32_t out[4];
    utf8proc_int32_t boundClass = 0;
    utf8proc_ssize_t n = utf8proc_decompose_char(utf8proc_int32_t(c), out, 4, UTF8PROC_CASEFOLD, &boundClass);
    if (n == 1) return char32_t(out[0]);
    if (c == 0x130) return c;
    return char32_t(utf8proc_tolower(utf8proc_int32_t(c)));
}

std::vector<char32_t> caseVariants(char32_t c) {
    char32_t f = simpleFold(c);
    const auto& classes = foldClasses();
    auto it = classes.find(f);
    if (it == classes.end()) return {c};
    return it->second;
}

uint8_t foldCp437Byte(uint8_t byte) { return byteTables().fold[byte]; }

int displayWidth(char32_t codePoint) {
    return std::max(utf8proc_charwidth(static_cast<utf8proc_int32_t>(codePoint)), 0);
}

}  // namespace text
