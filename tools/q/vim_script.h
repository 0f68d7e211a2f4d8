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

// The script lines that reopen the file the way the match was found, for a file
// that is not all UTF-8: read and written back as CP437 when the match is in
// its raw CP437 bytes, as UTF-8 with the other bytes kept when it is in UTF-8
// (every byte not replaced unchanged either way). Empty for a UTF-8 file. vim
// holds a file in one encoding: in a file that mixes both, the matches of the
// other kind are not offered.
std::string vimReopenLines(const Position& first);

// The script for `vim -S`. The texts of `macro` are code page 437. `first`
// is where q.exe found the first match itself; a vim built without
// expressions (vim-tiny) uses it, and vimReopenLines() comes first.
std::string vimScript(const tvmacro::Macro& macro, const Position& first);

}  // namespace q
