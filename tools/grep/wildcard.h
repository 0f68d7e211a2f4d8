// File name wildcards: '*' any run of bytes, '?' one character; everything else literal.
#pragma once
#include <string_view>

namespace tvgrep {

// True when the pattern holds '*' or '?'.
bool hasWildcard(std::string_view pattern);

// Whole-name match. '?' takes one UTF-8 character where the name holds a valid
// sequence, else one byte, so "?.c" finds both "a.c" and "é.c". A leading dot is
// an ordinary character: hidden files are searched like any other.
bool wildcardMatch(std::string_view pattern, std::string_view name);

}  // namespace tvgrep
