/*
 * Binary searches over the sorted arrays of the included .inc; a code point no entry covers gets
 * the usual value or folds to itself.
 */
#include <algorithm>
#include <iterator>

#include "text/unicode_props.h"

namespace text::tables {

namespace {

struct Range {
    char32_t first, last;
    int value;
};
struct Fold {
    char32_t from, to;
};

#include "text/unicode_tables.inc"

int lookUp(const Range* begin, const Range* end, char32_t c, int usual) {
    // Finds the first range starting past c, so only the one before it can hold c.
    const Range* r = std::upper_bound(begin, end, c, [](char32_t v, const Range& x) { return v < x.first; });
    if (r == begin) return usual;
    --r;
    return c <= r->last ? r->value : usual;
}

}  // namespace

unicode::CharClass charClass(char32_t c) {
    // The tables store the enum's numbers: renumbering CharClass means generating them again.
    return unicode::CharClass(lookUp(std::begin(classRanges), std::end(classRanges), c, 0));
}

char32_t simpleFold(char32_t c) {
    const Fold* f = std::lower_bound(std::begin(folds), std::end(folds), c,
                                     [](const Fold& x, char32_t v) { return x.from < v; });
    return f != std::end(folds) && f->from == c ? f->to : c;
}

int width(char32_t c) { return lookUp(std::begin(widthRanges), std::end(widthRanges), c, 1); }

}  // namespace text::tables
