// The option letters of a search, as the front ends' Mode field holds them and
// grep.com and the editor macro read them: the one spelling of each.
#pragma once

namespace option {

inline constexpr char wholeWord = 'w';
inline constexpr char ignoreCase = 'i';
inline constexpr char subdirectories = 'd';  // the search's alone: no editor needs it

// The Mode field takes each letter in either case.
constexpr char capital(char letter) { return static_cast<char>(letter - 'a' + 'A'); }

}  // namespace option
