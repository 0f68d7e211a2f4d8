// The start-up script that makes vim (and nvim, vi) carry out the macro.
#pragma once

#include <string>
#include <string_view>

#include "first_match.h"
#include "macro_format.h"

namespace q {

// A `:s` pattern (delimiter '/') that matches `text` (UTF-8) literally.
std::string vimPattern(std::string_view text, tvmacro::MacroOptions options);

// A `:smagic` replacement that inserts `text` (UTF-8) literally; a line feed
// in it starts a new line.
std::string vimReplacement(std::string_view text);

// The script for `vim -S`. The texts of `macro` are code page 437. `first`
// is where q.exe found the first match itself; only a vim built without
// expressions (vim-tiny) uses it.
std::string vimScript(const tvmacro::Macro& macro, const Position& first);

}  // namespace q
