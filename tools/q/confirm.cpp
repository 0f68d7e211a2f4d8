#include "confirm.h"

#include <algorithm>
#include <cstring>

#include "text/chars.h"
#include "text/utf8.h"

namespace q {

namespace {

constexpr int contextLines = 2;
constexpr int gutterWidth = 8;  // "%6zu  "
constexpr std::string_view highlightOn = "\x1b[7m";
constexpr std::string_view highlightOff = "\x1b[27m";

void appendCount(std::string& out, size_t n) { out += std::to_string(n); }

struct Line {
    size_t start, end;  // end excludes the line feed (and a carriage return before it)
};

Line lineAround(std::string_view data, size_t offset) {
    size_t start = offset == 0 ? 0 : data.rfind('\n', offset - 1);
    start = start == std::string_view::npos ? 0 : (offset == 0 ? 0 : start + 1);
    size_t end = data.find('\n', offset);
    if (end == std::string_view::npos) end = data.size();
    size_t shownEnd = end > start && data[end - 1] == '\r' && end < data.size() ? end - 1 : end;
    return {start, shownEnd};
}

size_t nextLineStart(std::string_view data, const Line& line) {
    size_t nl = data.find('\n', line.end);
    return nl == std::string_view::npos ? data.size() + 1 : nl + 1;
}

// One cell group of the shown line: its bytes for the terminal and width.
struct Glyph {
    std::string bytes;
    size_t width;
};

// `utf8`: the terminal shows UTF-8; else every character past ASCII is a '?'.
Glyph glyphAt(std::string_view s, size_t& i, size_t column, bool utf8) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b == '\t') {
        ++i;
        size_t w = tabWidth - column % tabWidth;
        return {std::string(w, ' '), w};
    }
    if (b < 0x20 || b == 0x7f) {
        ++i;
        return {std::string{'^', static_cast<char>(b == 0x7f ? '?' : b + 0x40)}, 2};
    }
    if (b < 0x80) {
        ++i;
        return {std::string(1, static_cast<char>(b)), 1};
    }
    text::Decoded d = text::decodeUtf8(s, i);
    if (d.length == 0 || (d.codePoint >= 0x80 && d.codePoint < 0xA0)) {
        i += d.length == 0 ? 1 : d.length;
        return {utf8 ? "\xEF\xBF\xBD" : "?", 1};  // a byte that is not text
    }
    if (!utf8) {
        i += d.length;
        return {"?", 1};
    }
    std::string bytes(s.substr(i, d.length));
    i += d.length;
    return {bytes, static_cast<size_t>(text::displayWidth(d.codePoint))};
}

// Screen columns of s[0, upTo).
size_t columnsOf(std::string_view s, size_t upTo, bool utf8) {
    size_t col = 0;
    for (size_t i = 0; i < upTo && i < s.size();) col += glyphAt(s, i, col, utf8).width;
    return col;
}

// `line` shown from screen column `shift` in `width` columns, bytes
// [hlFrom, hlTo) highlighted.
std::string renderLine(std::string_view line, size_t hlFrom, size_t hlTo, size_t shift, size_t width,
                       bool utf8) {
    std::string out;
    size_t col = 0;
    bool on = false;
    for (size_t i = 0; i < line.size();) {
        bool lit = i >= hlFrom && i < hlTo;
        Glyph g = glyphAt(line, i, col, utf8);
        size_t start = col;
        col += g.width;
        if (start < shift) continue;
        if (col > shift + width) break;
        if (lit != on) {
            out += lit ? highlightOn : highlightOff;
            on = lit;
        }
        out += g.bytes;
    }
    if (on) out += highlightOff;
    return out;
}

// Where the shown part of a line starts so that a match at screen column
// `from` is in view.
size_t shiftFor(size_t from, size_t to, size_t width) {
    if (to <= width) return 0;
    return from > width / 3 ? from - width / 3 : 0;
}

// The lines that hold bytes [from, to) of data, with context, into out.
void renderBlock(std::string& out, std::string_view data, size_t from, size_t to, int context, size_t width,
                 int& rowsLeft, size_t firstLineNumber, bool utf8) {
    Line first = lineAround(data, from);
    size_t shownWidth = width > gutterWidth ? width - gutterWidth : 1;
    std::string_view firstText = data.substr(first.start, first.end - first.start);
    size_t fromCol = columnsOf(firstText, from - first.start, utf8);
    size_t toCol = columnsOf(firstText, std::min(to, first.end) - first.start, utf8);
    size_t shift = shiftFor(fromCol, toCol, shownWidth);

    // Back up `context` lines.
    std::vector<Line> lines;
    size_t number = firstLineNumber;
    Line l = first;
    for (int k = 0; k < context && l.start > 0; ++k) {
        l = lineAround(data, l.start - 1);
        lines.insert(lines.begin(), l);
        --number;
    }
    lines.push_back(first);
    l = first;
    int after = context;
    size_t lastByte = to > from ? to - 1 : from;
    for (;;) {
        size_t next = nextLineStart(data, l);
        if (next >= data.size()) break;  // no line after this one
        if (next > lastByte && after-- <= 0) break;
        l = lineAround(data, next);
        lines.push_back(l);
    }
    for (const Line& ln : lines) {
        if (rowsLeft <= 0) return;
        std::string gutter = std::to_string(number++);
        bool inMatch = ln.end >= from && ln.start < std::max(to, from + 1);
        out += inMatch ? "> " : "  ";
        out += std::string(gutter.size() < 4 ? 4 - gutter.size() : 0, ' ') + gutter + "  ";
        size_t a = from > ln.start ? from - ln.start : 0;
        size_t b = to > ln.start ? to - ln.start : 0;
        out += renderLine(data.substr(ln.start, ln.end - ln.start), a, b, shift, shownWidth, utf8);
        out += "\r\n";
        --rowsLeft;
    }
}

size_t lineStartOf(std::string_view data, size_t offset) {
    size_t nl = offset == 0 ? std::string_view::npos : data.rfind('\n', offset - 1);
    return nl == std::string_view::npos ? 0 : nl + 1;
}

// The lines that hold match `index`, as they will read with it and the
// accepted ones replaced. Only those lines are made, so that a screen costs
// what it shows, not the whole file: a line start or end inside a match
// moves out past it, so the lines come out as they would in the whole file.
struct WillRead {
    std::string text;
    size_t at = 0;  // where this match's replacement starts in text
};

WillRead willRead(std::string_view data, const std::vector<text::Match>& matches,
                  const std::vector<bool>& accepted, size_t index, const Texts& texts) {
    const text::Match& m = matches[index];
    size_t from = lineStartOf(data, m.offset);
    size_t first = index;  // the first match in the slice
    while (first > 0) {
        const text::Match& p = matches[first - 1];
        if (p.offset + p.length < from) break;
        if (p.offset < from) from = lineStartOf(data, p.offset);
        --first;
    }
    size_t end = data.find('\n', m.offset + m.length);
    size_t last = index + 1;  // one past the last match in the slice
    while (end != std::string_view::npos && last < matches.size() && matches[last].offset <= end) {
        const text::Match& n = matches[last++];
        if (n.offset + n.length > end) end = data.find('\n', n.offset + n.length);
    }
    size_t to = end == std::string_view::npos ? data.size() : end + 1;
    while (last < matches.size() && matches[last].offset < to) ++last;

    WillRead w;
    size_t at = from;
    for (size_t k = first; k < last; ++k) {
        if (k != index && (k >= accepted.size() || !accepted[k])) continue;
        w.text.append(data.substr(at, matches[k].offset - at));
        if (k == index) w.at = w.text.size();
        w.text.append(replacementFor(matches[k], texts.replaceCp437, texts.replaceUtf8));
        at = matches[k].offset + matches[k].length;
    }
    w.text.append(data.substr(at, to - at));
    return w;
}

// A name or message shown as text whatever its bytes.
std::string printable(std::string_view s, size_t width, bool utf8) {
    return renderLine(s, 0, 0, 0, width, utf8);
}

// Whole answers only, as many as the width holds; the last column stays
// free so that the terminal never wraps.
std::string_view fittedPrompt(std::string_view prompt, size_t width) {
    if (prompt.size() > width - 1) {
        size_t cut = prompt.rfind(", ", width - 1);
        prompt = prompt.substr(0, cut == std::string_view::npos ? width - 1 : cut);
    }
    return prompt;
}

// What the confirmation and the occurrence screens have in common: the
// file's name, the line and which occurrence this is, `note` (if any) on
// the row after, then the occurrence in its context; rowsLeft is what is
// left above the prompt's row.
std::string occurrenceHeader(std::string_view shownName, std::string_view data,
                             const std::vector<text::Match>& matches, size_t index, size_t line,
                             std::string_view note, const ScreenSize& screen, int& rowsLeft) {
    const text::Match& m = matches[index];
    size_t width = static_cast<size_t>(std::max(screen.cols, 20));
    std::string out = "\x1b[m\x1b[H\x1b[2J";
    rowsLeft = std::max(screen.rows, 6) - 1;  // the last row is the prompt's
    out += "File " + printable(shownName, width > 5 ? width - 5 : 1, screen.utf8) + "\r\n";
    out += "Line ";
    appendCount(out, line);
    out += ", occurrence ";
    appendCount(out, index + 1);
    out += " of ";
    appendCount(out, matches.size());
    out += "\r\n";
    out += printable(note, width - 1, screen.utf8);
    out += "\r\n";
    rowsLeft -= 3;
    renderBlock(out, data, m.offset, m.offset + m.length, contextLines, width, rowsLeft, line, screen.utf8);
    return out;
}

std::string promptRow(std::string_view prompt, const ScreenSize& screen) {
    std::string out = "\x1b[";
    appendCount(out, static_cast<size_t>(std::max(screen.rows, 6)));
    out += ";1H";
    out += fittedPrompt(prompt, static_cast<size_t>(std::max(screen.cols, 20)));
    return out;
}

// The line of each match, from 1, in one pass over the data.
std::vector<size_t> linesOf(std::string_view data, const std::vector<text::Match>& matches) {
    std::vector<size_t> lines;
    lines.reserve(matches.size());
    size_t line = 1, counted = 0;
    for (const text::Match& m : matches) {
        line += static_cast<size_t>(std::count(data.begin() + static_cast<std::ptrdiff_t>(counted),
                                               data.begin() + static_cast<std::ptrdiff_t>(m.offset), '\n'));
        counted = m.offset;
        lines.push_back(line);
    }
    return lines;
}

// The keys in what one read brought: an escape sequence (CSI or SS3) is
// one key, any other byte is one. A resize stays one key.
std::vector<std::string_view> splitKeys(std::string_view bytes) {
    std::vector<std::string_view> keys;
    if (bytes == resizeKey) return {bytes};
    size_t i = 0;
    while (i < bytes.size()) {
        size_t end = i + 1;
        if (bytes[i] == '\x1b' && end < bytes.size()) {
            if (bytes[end] == 'O' && end + 1 < bytes.size()) {
                end += 2;
            } else if (bytes[end] == '[') {
                ++end;
                while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7e)) ++end;
                end = std::min(end + 1, bytes.size());
            }
        }
        keys.push_back(bytes.substr(i, end - i));
        i = end;
    }
    return keys;
}

}  // namespace
std::string confirmScreen(std::string_view shownName, std::string_view data,
                          const std::vector<text::Match>& matches, const std::vector<bool>& accepted,
                          size_t index, size_t line, const Texts& texts, std::string_view note,
                          const ScreenSize& screen) {
    const text::Match& m = matches[index];
    size_t width = static_cast<size_t>(std::max(screen.cols, 20));
    int rowsLeft = 0;
    std::string out = occurrenceHeader(shownName, data, matches, index, line, note, screen, rowsLeft);
    // The same place with the answers so far and this one replaced.
    if (rowsLeft > 2) {
        WillRead after = willRead(data, matches, accepted, index, texts);
        size_t length = replacementFor(m, texts.replaceCp437, texts.replaceUtf8).size();
        out += "\r\nWill read:\r\n";
        rowsLeft -= 2;
        renderBlock(out, after.text, after.at, after.at + length, 0, width, rowsLeft, line, screen.utf8);
    }
    out += promptRow("Replace? y yes, n no, a all the rest, q/Esc stop, e edit, Ctrl+C abandon file", screen);
    return out;
}

std::string findScreen(std::string_view shownName, std::string_view data,
                       const std::vector<text::Match>& matches, size_t index, size_t line,
                       std::string_view note, const ScreenSize& screen) {
    int rowsLeft = 0;
    std::string out = occurrenceHeader(shownName, data, matches, index, line, note, screen, rowsLeft);
    out += promptRow(findPrompt, screen);
    return out;
}

Review reviewOccurrences(Terminal& terminal, std::string_view shownName, std::string_view data,
                         const std::vector<text::Match>& matches, const Texts& texts, std::string_view note) {
    Review r;
    r.accepted.assign(matches.size(), false);
    const std::vector<size_t> lines = linesOf(data, matches);
    size_t i = 0;
    while (i < matches.size()) {
        terminal.write(
            confirmScreen(shownName, data, matches, r.accepted, i, lines[i], texts, note, terminal.screen()));
        std::string key = terminal.readKey();
        if (key.empty() || key == "\x03") {
            r.abandoned = true;
            r.accepted.assign(matches.size(), false);
            return r;
        }
        if (key.size() != 1) continue;  // a redraw, or a key that means nothing here
        switch (key[0]) {
        case 'y':
        case 'Y': r.accepted[i++] = true; break;
        case 'n':
        case 'N': ++i; break;
        case 'a':
        case 'A':
            std::fill(r.accepted.begin() + static_cast<std::ptrdiff_t>(i), r.accepted.end(), true);
            return r;
        case 'q':
        case 'Q':
        case '\x1b': return r;
        case 'e':
        case 'E':
            r.edit = true;
            r.editIndex = i;
            return r;
        default: break;
        }
    }
    return r;
}

Browse browseOccurrences(Terminal& terminal, std::string_view shownName, std::string_view data,
                         const std::vector<text::Match>& matches, size_t start, std::string_view note) {
    Browse b;
    if (matches.empty()) return b;
    const std::vector<size_t> lines = linesOf(data, matches);
    size_t i = std::min(start, matches.size() - 1);
    for (;;) {
        terminal.write(findScreen(shownName, data, matches, i, lines[i], note, terminal.screen()));
        std::string keys = terminal.readKey();
        if (keys.empty()) return b;
        // A held arrow key comes as several sequences in one read: each
        // one counts.
        for (std::string_view key : splitKeys(keys)) {
            if (key == "\x03" || key == "\x1b" || key == "q" || key == "Q") return b;
            if (key == "e" || key == "E" || key == "\r") {
                b.edit = true;
                b.index = i;
                return b;
            }
            // The arrows and the page keys, in their normal and application forms.
            bool next = key == "n" || key == "N" || key == " " || key == "\x1b[B" || key == "\x1bOB" ||
                        key == "\x1b[6~";
            bool previous = key == "p" || key == "P" || key == "b" || key == "B" || key == "\x1b[A" ||
                            key == "\x1bOA" || key == "\x1b[5~";
            if (next && i + 1 < matches.size()) ++i;
            if (previous && i > 0) --i;
        }
    }
}

void showNotice(Terminal& terminal, std::string_view message) {
    ScreenSize screen = terminal.screen();
    std::string out = "\x1b[m\x1b[H\x1b[2J";
    out += printable(message, static_cast<size_t>(std::max(screen.cols, 20)), screen.utf8);
    out += "\r\n\r\nPress a key to go on.";
    terminal.write(out);
    while (terminal.readKey() == resizeKey)
        ;  // a redraw is not an answer
}

}  // namespace q
