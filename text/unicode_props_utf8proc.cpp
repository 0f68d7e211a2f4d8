#include <utf8proc.h>

#include <algorithm>

#include "text/unicode_props.h"

namespace text::unicode {

CharClass charClass(char32_t c) {
    switch (utf8proc_category(utf8proc_int32_t(c))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
    case UTF8PROC_CATEGORY_PC: return CharClass::word;
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ME: return CharClass::mark;
    default: return CharClass::other;
    }
}

char32_t simpleFold(char32_t c) {
    // libutf8proc has the full folding; where that is one code point it is also
    // the simple one. Where it is several (the sharp s to "ss"), the simple folding
    // is the lower case form for the capitals that have one of their own (capital
    // sharp s, the Greek capitals with iota) and the character itself otherwise;
    // dotted capital I has no simple folding at all.
    utf8proc_int32_t out[4];
    utf8proc_int32_t boundClass = 0;
    utf8proc_ssize_t n = utf8proc_decompose_char(utf8proc_int32_t(c), out, 4, UTF8PROC_CASEFOLD, &boundClass);
    if (n == 1) return char32_t(out[0]);
    if (c == 0x130) return c;
    return char32_t(utf8proc_tolower(utf8proc_int32_t(c)));
}

int width(char32_t c) { return std::max(utf8proc_charwidth(static_cast<utf8proc_int32_t>(c)), 0); }

}  // namespace text::unicode
