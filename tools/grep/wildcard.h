// File name patterns: '*' any run of characters, '?' one character; everything
// else literal.
#pragma once
#include <string>
#include <string_view>

namespace grep {

// True when the pattern holds '*' or '?'.
bool hasWildcard(std::string_view pattern);

// Whole-name match of the bytes. '?' takes one UTF-8 character where the name
// holds a well-formed sequence, else one byte, so "?.c" finds both "a.c" and
// "é.c". A leading dot is an ordinary character: hidden files are searched like
// any other.
bool wildcardMatch(std::string_view pattern, std::string_view name);

// A pattern as the front end types it (CP437), matched against a name both as
// raw bytes and, where the pattern holds bytes from 80h up, in its UTF-8 form:
// "na\x8Bve.txt" finds the UTF-8 name "naïve.txt" and the CP437 one alike.
class NamePattern {
public:
    explicit NamePattern(std::string cp437Pattern);
    bool matches(std::string_view name) const;
    bool literal() const { return literal_; }
    const std::string& raw() const { return raw_; }
    const std::string& utf8() const { return utf8_; }  // empty: the same as raw()

private:
    std::string raw_, utf8_;
    bool literal_;
};

}  // namespace grep
