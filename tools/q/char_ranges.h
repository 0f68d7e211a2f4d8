// A class of characters written out as ranges, for an editor script that
// must hold the same rule as the search (text::isWordChar).
#pragma once

#include <utility>
#include <vector>

namespace q {

// The code points from `first` to U+10FFFF for which `in` holds, as runs
// {from, to}, in ascending order.
std::vector<std::pair<char32_t, char32_t>> charRanges(char32_t first, bool (*in)(char32_t));

}  // namespace q
