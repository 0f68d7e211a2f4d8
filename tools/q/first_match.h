// Where the search text first occurs in a file, for editors that can only be
// told a line and a column. The same matcher as the search program's, so a file
// it lists always has a first match here.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "text/matcher.h"

namespace q {

struct Position {
    bool found = false;
    size_t line = 1;        // from 1
    size_t column = 1;      // from 1, in characters as vim counts them once vimScript()'s script has
                            // reopened the file: a byte that is not UTF-8 counts one, and every
                            // byte does where the match is in the raw CP437 bytes
    bool rawCp437 = false;  // the match is the text's raw CP437 bytes in a file that is not UTF-8
    bool utf8File = true;   // the whole file is well-formed UTF-8
};

// Where `match` (found in `content`, or not found) is.
Position positionOf(std::string_view content, const text::Match& match);

// The file's contents for the search above; empty when it cannot be read
// or is not a regular file (never blocks on a FIFO).
std::string readForSearch(const std::string& name);

}  // namespace q
