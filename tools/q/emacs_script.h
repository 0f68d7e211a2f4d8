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

// The script. `file` is the absolute name of the file to work on; the
// texts of `macro` are code page 437. `utf8File`: the file holds the text's
// UTF-8 form, so emacs must read it as UTF-8 even where other bytes would
// make it guess otherwise (bytes that are not UTF-8 then stay raw bytes and
// are written back as they were).
std::string emacsScript(const tvmacro::Macro& macro, const std::string& file, bool utf8File);

}  // namespace q
