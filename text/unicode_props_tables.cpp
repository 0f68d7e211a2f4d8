#include "text/unicode_props.h"

// Where there is no libutf8proc: the tables made from it.
namespace text::unicode {

CharClass charClass(char32_t c) { return tables::charClass(c); }
char32_t simpleFold(char32_t c) { return tables::simpleFold(c); }
int width(char32_t c) { return tables::width(c); }

}  // namespace text::unicode
