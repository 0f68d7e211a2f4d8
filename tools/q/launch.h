// The editor's command line for one file.
#pragma once

#include <string>
#include <vector>

#include "editor.h"
#include "occurrences.h"

namespace q {

// `editor.argv` followed by what its family needs to open `file` with the
// cursor at `at` (at the top when `at` is not found), the column counted as
// that editor counts it: screen columns for nano and emacs, characters for
// micro and helix, bytes for kakoune and vim, UTF-16 units for VS Code;
// busybox vi can only be given the line.
std::vector<std::string> openArguments(const Editor& editor, const std::string& file, const Place& at);

// vim, nvim, vi: `script` sourced at start-up (vim -S).
std::vector<std::string> vimScriptArguments(const Editor& editor, const std::string& file,
                                            const std::string& script);

// emacs: `script` loaded before the file is visited; emacsclient: loaded
// by the server through --eval.
std::vector<std::string> emacsScriptArguments(const Editor& editor, const std::string& file,
                                              const std::string& script);

}  // namespace q
