/*
 * Answers questions about characters: whether one belongs to a word, what it folds to, which
 * others share its folding and how wide it shows. The code point functions handle ASCII inline
 * where they can and otherwise ask the Unicode data. The byte functions only index a table built
 * from those same code point functions on first use, so both follow one rule.
 */
#include "text/chars.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <unordered_map>

#include "text/cp437.h"
#include "text/unicode_props.h"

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
        // For É the folding é has a byte of its own, which is stored; a folding without one gives
        // -1 and the byte stays itself.
        int back = f < 0x80 ? int(f) : unicodeToCp437(f);
        // Only a byte whose own character folds to `f`: no look-alike aliases.
        t.fold[b] = uint8_t(back >= 0 && simpleFold(cp437ToUnicode(uint8_t(back))) == f ? back : b);
    }
    return t;
}

const ByteTables& byteTables() {
    // Building the tables must not call isCp437WordByte or foldCp437Byte, which would re-enter
    // this initialization.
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
                // The target folds to itself, so the loop never adds it as `c`; it goes in with
                // its first partner. For k the sorted list is K, k, U+212A.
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
    return unicode::charClass(c) != unicode::CharClass::other;
}

bool isCombiningMark(char32_t c) { return c >= 0x80 && unicode::charClass(c) == unicode::CharClass::mark; }

bool isCp437WordByte(uint8_t byte) { return byteTables().word[byte]; }

char32_t simpleFold(char32_t c) {
    if (c < 0x80) return char32_t(lowerAscii(char(c)));
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return c;
    return unicode::simpleFold(c);
}

std::vector<char32_t> caseVariants(char32_t c) {
    char32_t f = simpleFold(c);
    const auto& classes = foldClasses();
    auto it = classes.find(f);
    // No class means no case partner in the plane, as for '1'.
    if (it == classes.end()) return {c};
    return it->second;
}

uint8_t foldCp437Byte(uint8_t byte) { return byteTables().fold[byte]; }

int displayWidth(char32_t codePoint) { return unicode::width(codePoint); }

}  // namespace text
