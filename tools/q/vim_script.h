// The start-up script that makes vim (and nvim, vi) carry out the macro.
#pragma once

#include <string>
#include <string_view>

#include "first_match.h"
#include "macro_format.h"

namespace q {

// A `:s` pattern (delimiter '/') that matches `text` (UTF-8) literally, with the
// word edges and the case rule of the search program spelt out: it means the
// same whatever 'iskeyword', 'ignorecase', 'smartcase', 'magic' or the file type.
// Assumes vim's 'encoding' is utf-8 (nvim's only one, vim's in a UTF-8 locale).
std::string vimPattern(std::string_view text, tvmacro::MacroOptions options);

// A `:smagic` replacement that inserts `text` (UTF-8) literally; a line feed
// in it starts a new line.
std::string vimReplacement(std::string_view text);

// The script lines that reopen the file the way the match was found: a file
// that is not UTF-8 and holds the text as raw CP437 bytes is read and written
// back as CP437 (every byte it does not replace unchanged). Empty otherwise.
std::string vimReopenLines(const Position& first);

// The script for `vim -S`. The texts of `macro` are code page 437. `first`
// is where q.exe found the first match itself; a vim built without
// expressions (vim-tiny) uses it, and vimReopenLines() comes first.
std::string vimScript(const tvmacro::Macro& macro, const Position& first);

}  // namespace q
