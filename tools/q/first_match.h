// Where the search text first occurs in a file, for editors that can only be
// told a line and a column.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "macro_format.h"

namespace q {

struct Position {
    bool found = false;
    size_t line = 1;    // from 1
    size_t column = 1;  // from 1, in characters (UTF-8 code points; bytes where the line is not UTF-8)
};

// Word characters are those of the search program: ASCII letters and digits,
// '_' and every byte from 80h up.
bool isWordByte(unsigned char b);

// `text` is in code page 437. Like the search program, a place matches when
// it holds the text's UTF-8 form or its raw bytes; the earlier one wins.
// Ignore case folds ASCII letters only.
Position findFirstMatch(std::string_view content, std::string_view text, tvmacro::MacroOptions options);

// The file's contents for the search above; empty when it cannot be read
// or is not a regular file (never blocks on a FIFO).
std::string readForSearch(const std::string& name);

}  // namespace q
