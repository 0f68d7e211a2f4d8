// The editor's command line for one file.
#pragma once

#include <string>
#include <vector>

#include "editor.h"
#include "first_match.h"

namespace q {

// `editor.argv` followed by what its family needs to open `file` at `first`
// (or at the top when there is no match). For vim, `script` is the start-up
// script to source.
std::vector<std::string> editorArguments(const Editor& editor, const std::string& file, const Position& first,
                                         const std::string& script);

}  // namespace q
