#include "tools/grep/wildcard.h"

#include <cstddef>
#include <cstdint>

#include "text/cp437.h"
#include "text/utf8.h"

namespace grep {

namespace {

// Length of the character at name[i]: a well-formed UTF-8 sequence, else 1.
size_t charLength(std::string_view name, size_t i) {
    size_t len = text::decodeUtf8(name, i).length;
    return len == 0 ? 1 : len;
}

}  // namespace

bool hasWildcard(std::string_view pattern) { return pattern.find_first_of("*?") != std::string_view::npos; }

bool wildcardMatch(std::string_view pattern, std::string_view name) {
    // Greedy with one backtrack point: the last '*' seen. Linear enough for names.
    size_t p = 0, n = 0;
    size_t starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            n += charLength(name, n);
        } else if (p < pattern.size() && pattern[p] == name[n]) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            // The star takes one more character, so '?' never starts inside one.
            p = starP + 1;
            starN += charLength(name, starN);
            n = starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

NamePattern::NamePattern(std::string cp437Pattern)
    : raw_(std::move(cp437Pattern)), literal_(!hasWildcard(raw_)) {
    std::string utf8 = text::cp437ToUtf8(raw_);
    if (utf8 != raw_) utf8_ = std::move(utf8);
}

bool NamePattern::matches(std::string_view name) const {
    if (literal_) return name == raw_ || (!utf8_.empty() && name == utf8_);
    return wildcardMatch(raw_, name) || (!utf8_.empty() && wildcardMatch(utf8_, name));
}

}  // namespace grep
