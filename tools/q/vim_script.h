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
// For vim's 'encoding' utf-8, which the script sets.
std::string vimPattern(std::string_view text, tvmacro::MacroOptions options);

// A `:smagic` replacement that inserts `text` (UTF-8) literally; a line feed
// in it starts a new line.
std::string vimReplacement(std::string_view text);

// How vim must read the file so that it holds every byte as it is and sees
// the matches q.exe found: as CP437 where the matches are in the file's raw
// CP437 bytes, else as UTF-8 with the bytes that are not UTF-8 kept as they
// are; with CR LF line ends only where every line ends so and neither text
// holds a carriage return. vim holds a file in one encoding: a file with
// matches of both kinds is not for vim (the first match tells the kind).
struct VimReading {
    bool cp437 = false;
    bool dos = false;
};

VimReading vimReadingOf(std::string_view content, const Position& first, const tvmacro::Macro& macro);

// Whether vim, reading the file as `reading` says, would judge the edge of
// some whole-word candidate otherwise than the search program: a byte that
// is not UTF-8 beside one in a file read as UTF-8 (vim takes it for the
// Latin-1 character of that value, the search for its CP437 one), or a
// UTF-8 character beside one in a file read as CP437.
bool vimJudgesEdgesOtherwise(std::string_view content, const tvmacro::Macro& macro,
                             const VimReading& reading);

// The script for `vim -S` (vim_script.vim filled in): it switches vim to
// UTF-8 (whatever a locale or a vimrc chose; the terminal still spoken to as
// before) and reads the file again the way `reading` says. The texts of
// `macro` are code page 437. `first` is where q.exe found the first match
// itself; a vim built without expressions (vim-tiny) uses it.
std::string vimScript(const tvmacro::Macro& macro, const Position& first, const VimReading& reading);

}  // namespace q
