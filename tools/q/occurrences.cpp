/*
 * Finds matches in a byte buffer, turns a byte offset into line and column counts, and builds the
 * text with a chosen subset of matches replaced. Match offsets are bytes into the original data;
 * offsetAfterReplacing maps one into the replaced text. Both it and applyAccepted pair matches[i]
 * with accepted[i] and need matches in ascending order without overlap, as findOccurrences
 * collects them.
 */
#include "occurrences.h"

#include <algorithm>

#include "text/chars.h"
#include "text/utf8.h"

namespace q {

std::vector<text::Match> findOccurrences(std::string_view data, const text::Matcher& matcher) {
    std::vector<text::Match> found;
    size_t from = 0;
    while (from <= data.size()) {
        text::Match m = matcher.find(data, from);
        // An empty match would leave `from` where it is and the loop would never end.
        if (!m.found() || m.length == 0) break;
        found.push_back(m);
        from = m.offset + m.length;
    }
    return found;
}

size_t advanceColumns(std::string_view piece, size_t column) {
    size_t i = 0;
    while (i < piece.size()) {
        text::Decoded d = text::decodeUtf8(piece, i);
        if (d.length == 0) {
            ++column;  // a stray byte shows as one cell
            ++i;
            continue;
        }
        i += d.length;
        // From column 3 a tab goes to (3 / 8 + 1) * 8 = 8; from column 8 it goes to 16.
        if (d.codePoint == '\t')
            column = (column / tabWidth + 1) * tabWidth;
        else
            column += static_cast<size_t>(text::displayWidth(d.codePoint));
    }
    return column;
}

Place placeOf(std::string_view data, size_t offset) {
    Place p;
    p.found = true;
    offset = std::min(offset, data.size());
    std::string_view before = data.substr(0, offset);
    p.line = 1 + static_cast<size_t>(std::count(before.begin(), before.end(), '\n'));
    // `before` stops short of the offset, so a line feed at the offset itself still belongs to the
    // line it ends.
    size_t start = before.rfind('\n');
    start = start == std::string_view::npos ? 0 : start + 1;
    std::string_view prefix = before.substr(start);
    p.byteColumn = 1 + prefix.size();
    size_t chars = 0, units = 0;
    for (size_t i = 0; i < prefix.size();) {
        text::Decoded d = text::decodeUtf8(prefix, i);
        i += d.length == 0 ? 1 : d.length;
        ++chars;
        // Code points from 0x10000 up take a surrogate pair in UTF-16: U+1F600 adds one to chars
        // but two to units.
        units += (d.length != 0 && d.codePoint >= 0x10000) ? 2 : 1;
    }
    p.charColumn = 1 + chars;
    p.utf16Column = 1 + units;
    p.displayColumn = 1 + advanceColumns(prefix, 0);
    return p;
}

std::string_view replacementFor(const text::Match& match, std::string_view cp437, std::string_view utf8) {
    return match.rawCp437 ? cp437 : utf8;
}

std::string applyAccepted(std::string_view data, const std::vector<text::Match>& matches,
                          const std::vector<bool>& accepted, std::string_view cp437, std::string_view utf8) {
    std::string out;
    out.reserve(data.size());
    size_t at = 0;
    for (size_t i = 0; i < matches.size(); ++i) {
        // A match without an entry in `accepted` counts as declined; `at` stays put, so its bytes
        // go out with the next stretch copied.
        if (i >= accepted.size() || !accepted[i]) continue;
        out.append(data.substr(at, matches[i].offset - at));
        out.append(replacementFor(matches[i], cp437, utf8));
        at = matches[i].offset + matches[i].length;
    }
    out.append(data.substr(at));
    return out;
}

size_t offsetAfterReplacing(const std::vector<text::Match>& matches, const std::vector<bool>& accepted,
                            size_t index, std::string_view cp437, std::string_view utf8) {
    // `index` must be below matches.size(). With matches of length 3 at 2 and 10, the first
    // accepted and replaced by 5 bytes, the second starts at 10 - 3 + 5 = 12.
    size_t offset = matches[index].offset;
    for (size_t i = 0; i < index; ++i)
        if (i < accepted.size() && accepted[i])
            offset = offset - matches[i].length + replacementFor(matches[i], cp437, utf8).size();
    return offset;
}

}  // namespace q
