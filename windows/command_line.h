// A command line for CreateProcessW that the child's CommandLineToArgvW
// (and the C runtime's own parser, which reads the same way) splits back
// into exactly the words given: no blank, tab, quote or run of backslashes
// in a word moves a boundary. No shell reads it, so %, ^, & and the like
// are plain characters.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace windows {

// One argument word, quoted only where it must be: an empty word, or one
// holding a blank, tab, newline, vertical tab or quote, goes in quotes, its
// quotes after a backslash and the backslashes before a quote or the
// closing quote doubled.
std::wstring quoteWord(std::wstring_view word);

// The program name part: always in quotes, as the parser takes it up to the
// next quote with no escapes. Empty when `program` is empty or holds a
// quote (no Windows file name does), which no command line can carry.
std::wstring quoteProgramName(std::wstring_view program);

// The program name part, then each word after a blank. Empty when the
// program name cannot be carried (see quoteProgramName).
std::wstring quoteCommandLine(std::wstring_view program, const std::vector<std::wstring>& words);
// The same for byte strings, each crossing through widen.
std::wstring quoteCommandLine(std::string_view program, const std::vector<std::string>& words);

}  // namespace windows
