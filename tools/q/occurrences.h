// The occurrences of the search text in a file, where each one is as the
// different editors count lines and columns, and the file with some of them
// replaced.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "text/matcher.h"

namespace q {

// Left to right, each search starting at the previous match's end, so
// occurrences never overlap (as vim's :s///g takes them).
std::vector<text::Match> findOccurrences(std::string_view data, const text::Matcher& matcher);

// Where a byte offset lies. Every column is from 1.
struct Place {
    bool found = false;
    size_t line = 1;
    size_t byteColumn = 1;
    size_t charColumn = 1;     // code points; a byte that is not UTF-8 counts one
    size_t displayColumn = 1;  // screen columns: tabs to the next multiple of tabWidth, wide characters two
    size_t utf16Column = 1;    // UTF-16 code units
};

inline constexpr size_t tabWidth = 8;

Place placeOf(std::string_view data, size_t offset);

// Screen columns a piece of one line takes when it starts at `column`
// (from 0); the result is the column after it.
size_t advanceColumns(std::string_view piece, size_t column);

// The replacement as it goes into the file for this match: the UTF-8 form
// where the match was the UTF-8 form, the raw CP437 bytes where it was raw.
std::string_view replacementFor(const text::Match& match, std::string_view cp437, std::string_view utf8);

// `data` with the accepted matches replaced; every other byte kept.
std::string applyAccepted(std::string_view data, const std::vector<text::Match>& matches,
                          const std::vector<bool>& accepted, std::string_view cp437, std::string_view utf8);

// Where match `index` starts once the accepted ones before it are replaced.
size_t offsetAfterReplacing(const std::vector<text::Match>& matches, const std::vector<bool>& accepted,
                            size_t index, std::string_view cp437, std::string_view utf8);

}  // namespace q
