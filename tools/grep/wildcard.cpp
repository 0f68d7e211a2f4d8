#include "tools/grep/wildcard.h"

#include <cstddef>
#include <cstdint>

namespace tvgrep {

namespace {

// Length of the character at name[i]: a well-formed UTF-8 sequence, else 1.
size_t charLength(std::string_view name, size_t i) {
  uint8_t c = uint8_t(name[i]);
  size_t len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 && c < 0xF0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 1;
  if (len == 1 || i + len > name.size()) return 1;
  for (size_t k = 1; k < len; ++k) {
    if ((uint8_t(name[i + k]) & 0xC0) != 0x80) return 1;
  }
  return len;
}

}  // namespace

bool hasWildcard(std::string_view pattern) {
  return pattern.find_first_of("*?") != std::string_view::npos;
}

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

}  // namespace tvgrep
