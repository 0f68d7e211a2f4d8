// The start-up file that makes emacs (and emacsclient) carry out the macro
// with its own query-replace, or open at the first match in an isearch.
#pragma once

#include <string>
#include <string_view>

#include "macro_format.h"

namespace q {

// `bytes` as an Emacs Lisp string literal that reads back as
// exactly those characters: `utf8` says whether the bytes are UTF-8 text
// (a multibyte string) or raw bytes (a unibyte string).
std::string elispString(std::string_view bytes, bool utf8);

// The script (emacs_script.el filled in). `file` is the absolute name of the file to work on; the
// texts of `macro` are code page 437. emacs reads the file as UTF-8 (bytes
// that are not UTF-8 stay raw bytes) and saves it with every byte it did
// not replace as it was.
std::string emacsScript(const tvmacro::Macro& macro, const std::string& file);

}  // namespace q
