// The one-line macro source the front ends write into $q.txt (formMacroSource)
// and qmac.exe reads (parseMacroSource):
//
//   @0  MacroBegin FindReplace "<search>" Return "<replacement>" Return "<options>" Return
//   @0  MacroBegin Find "<search>" Return "<options>" Return
//
// The texts stand between the double quotes unchanged, so a text may itself
// hold double quotes. The reader therefore does not look for a closing quote;
// it anchors on the known shape instead:
//   - the head is a key name starting with '@', "MacroBegin" and the command,
//     separated by blanks or tabs (keywords in exactly this case);
//   - the line ends with `" Return`, optionally followed by blanks, tabs,
//     CR or LF;
//   - between the first quote after the command and that end, the fields are
//     separated by the exact text `" Return "`;
//   - the option letters are the text after the last separator (option
//     letters never hold a separator);
//   - for FindReplace the rest must hold exactly one more separator, which
//     splits search text from replacement. When the search text or the
//     replacement itself holds `" Return "`, the split is not unique and the
//     source is refused rather than guessed.
// Every other byte, 80h..FFh and control bytes included, is text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "macro_format.h"

namespace tvmacro {

struct SourceError {
    size_t offset = 0;  // byte offset into the source, from 0
    std::string message;
};

// The source line of `macro`, no line end. Its texts go in as they are.
std::string formMacroSource(const Macro& macro);

bool parseMacroSource(std::string_view source, Macro& macro, SourceError& error);

}  // namespace tvmacro
