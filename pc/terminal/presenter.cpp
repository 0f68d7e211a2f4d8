#include "pc/terminal/presenter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "pc/codec/cp437.h"
#include "text/cp437.h"
#include "posix/files.h"

namespace pc::terminal {

namespace {

constexpr uint16_t blankCell = 0x0720;

bool isBlank(uint8_t character) { return character == 0x20 || character == 0x00; }

// CSI n <final>, the count left out when it is 1.
void appendCsiCount(std::string& out, unsigned count, char final) {
    out += "\x1b[";
    if (count != 1) appendNumber(out, count);
    out += final;
}

}  // namespace

Presenter::Presenter(uint16_t columns, uint16_t rows, TerminalFeatures features)
    : columns_(columns),
      rows_(rows),
      terminalColumns_(columns),
      terminalRows_(rows),
      features_(std::move(features)),
      shadow_(static_cast<size_t>(columns) * rows, blankCell) {
    const char* log = std::getenv(pageLogVariable);
    if (log != nullptr && *log != '\0') {
        // Never through a planted symlink, never inherited by a child.
        pageLog_ = open(log, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    }
}

Presenter::~Presenter() {
    if (pageLog_ >= 0) close(pageLog_);
}

void Presenter::setTerminalSize(uint16_t columns, uint16_t rows) {
    terminalColumns_ = columns;
    terminalRows_ = rows;
}

void Presenter::invalidate() {
    clearNeeded_ = true;
    cursorRow_ = cursorColumn_ = -1;
    penKnown_ = false;
    cursorVisible_ = -1;
}

void Presenter::appendClear(std::string& out) {
    appendFullSgr(out, penFor(0x07, features_.colours), features_.colours);
    out += "\x1b[2J";
    penKnown_ = true;
    penAttribute_ = 0x07;
    std::fill(shadow_.begin(), shadow_.end(), blankCell);
    clearNeeded_ = false;
}

// In a UTF-8 locale a repeated glyph is written out: ncurses does the same,
// and a terminal that repeats only ASCII would cut a frame line short.
bool Presenter::mayRepeat(uint8_t character) const {
    return features_.repeat && !features_.utf8 &&
           static_cast<unsigned char>(pc::codec::cp437Ascii(character)) < 0x80;
}

void Presenter::appendGlyph(uint8_t character, std::string& out) const {
    if (features_.utf8) {
        out += text::cp437GlyphUtf8(character);
    } else {
        out += pc::codec::cp437Ascii(character);
    }
}

void Presenter::setPen(uint8_t attribute, std::string& out) {
    Pen to = penFor(attribute, features_.colours);
    if (!penKnown_) {
        appendFullSgr(out, to, features_.colours);
    } else if (penAttribute_ != attribute) {
        appendSgrChange(out, penFor(penAttribute_, features_.colours), to, features_.colours);
    }
    penKnown_ = true;
    penAttribute_ = attribute;
}

// The cheapest way from the known cursor position to (row, column): an
// absolute move, a relative one, or writing again the unchanged cells in
// between when that is shorter.
void Presenter::appendMove(int row, int column, std::string& out) const {
    std::string best = "\x1b[";
    if (row != 0 || column != 0) appendNumber(best, static_cast<unsigned>(row + 1));
    if (column != 0) {
        best += ';';
        appendNumber(best, static_cast<unsigned>(column + 1));
    }
    best += 'H';

    if (cursorRow_ >= 0) {
        auto consider = [&best](const std::string& candidate) {
            if (candidate.size() < best.size()) best = candidate;
        };
        auto horizontal = [](std::string& s, int from, int to) {
            if (to > from) {
                appendCsiCount(s, static_cast<unsigned>(to - from), 'C');
            } else if (to < from) {
                std::string back;
                appendCsiCount(back, static_cast<unsigned>(from - to), 'D');
                std::string home = "\r";
                if (to > 0) appendCsiCount(home, static_cast<unsigned>(to), 'C');
                s += home.size() <= back.size() ? home : back;
            }
        };
        std::string relative;
        if (row > cursorRow_) {
            appendCsiCount(relative, static_cast<unsigned>(row - cursorRow_), 'B');
        } else if (row < cursorRow_) {
            appendCsiCount(relative, static_cast<unsigned>(cursorRow_ - row), 'A');
        }
        horizontal(relative, cursorColumn_, column);
        consider(relative);
        if (row == cursorRow_ + 1) {
            // Never below the last row, so the line feed cannot scroll.
            std::string newline = "\r\n";
            horizontal(newline, 0, column);
            consider(newline);
        }
        if (row == cursorRow_ && column > cursorColumn_ && penKnown_) {
            // Writing the cells in between again, when they are unchanged
            // and in the current colour.
            const uint16_t* have = shadow_.data() + static_cast<size_t>(row) * columns_;
            std::string rewrite;
            bool possible = true;
            for (int c = cursorColumn_; c < column && possible; ++c) {
                possible = (have[c] >> 8) == penAttribute_ && rewrite.size() < best.size();
                if (possible) appendGlyph(static_cast<uint8_t>(have[c] & 0xFF), rewrite);
            }
            if (possible) consider(rewrite);
        }
    }
    out += best;
}

void Presenter::moveTo(int row, int column, std::string& out) {
    if (cursorRow_ == row && cursorColumn_ == column) return;
    appendMove(row, column, out);
    cursorRow_ = row;
    cursorColumn_ = column;
}

void Presenter::presentRow(const uint16_t* video, int row, std::string& out) {
    const size_t base = static_cast<size_t>(row) * columns_;
    const uint16_t* want = video + base;
    uint16_t* have = shadow_.data() + base;
    const int width = std::min(columns_, terminalColumns_);
    const ColourModel model = features_.colours;

    int c = 0;
    while (c < width) {
        if (want[c] == have[c]) {
            ++c;
            continue;
        }
        const uint8_t character = static_cast<uint8_t>(want[c] & 0xFF);
        const uint8_t attribute = static_cast<uint8_t>(want[c] >> 8);

        if (isBlank(character) &&
            erasesLikeBlank(penFor(attribute, model), model, features_.backgroundColourErase)) {
            // A run of blanks may be erased instead of written.
            int end = c, lastChanged = c;
            while (end < width && isBlank(static_cast<uint8_t>(want[end] & 0xFF)) &&
                   (want[end] >> 8) == attribute) {
                if (want[end] != have[end]) lastChanged = end;
                ++end;
            }
            const int count = lastChanged - c + 1;
            const size_t spaces = static_cast<size_t>(count);
            std::string eraseCount;
            appendCsiCount(eraseCount, static_cast<unsigned>(count), 'X');
            // Erasing to the end of the line is exact only when the run
            // reaches the terminal's own right edge.
            const bool toLineEnd = end == terminalColumns_;
            // After ECH the cursor has not moved: count a move for the rest.
            const size_t afterErase = end < width ? 4 : 0;
            if (toLineEnd && 3 < spaces) {
                moveTo(row, c, out);
                setPen(attribute, out);
                out += "\x1b[K";
                std::copy(want + c, want + end, have + c);
                c = end;
                continue;
            }
            if (eraseCount.size() + afterErase < spaces) {
                moveTo(row, c, out);
                setPen(attribute, out);
                out += eraseCount;
                std::copy(want + c, want + c + count, have + c);
                c += count;
                continue;
            }
        }

        moveTo(row, c, out);
        setPen(attribute, out);
        int same = 1;
        while (c + same < width && want[c + same] == want[c]) ++same;
        int written = 1;
        appendGlyph(character, out);
        // A REP never leaves the cursor on the last column: some emulators
        // (libvterm) then take it as already waiting to wrap.
        same = std::min(same, terminalColumns_ - 2 - c);
        if (same > 1 && mayRepeat(character)) {
            std::string repeat;
            appendCsiCount(repeat, static_cast<unsigned>(same - 1), 'b');
            if (repeat.size() < static_cast<size_t>(same - 1)) {  // one byte a glyph here
                out += repeat;
                written = same;
            }
        }
        std::copy(want + c, want + c + written, have + c);
        c += written;
        cursorColumn_ = c;
        // At the right edge the terminal waits to wrap: where its cursor
        // is depends on the terminal, so the next move is absolute.
        if (cursorColumn_ >= terminalColumns_) cursorRow_ = cursorColumn_ = -1;
    }
}

namespace {

const char* colourModelName(ColourModel model) {
    switch (model) {
    case ColourModel::monochrome: return "monochrome";
    case ColourModel::colours8: return "colours8";
    case ColourModel::colours16: return "colours16";
    case ColourModel::trueColour: return "truecolour";
    }
    return "?";
}

}  // namespace

// One record, one write (O_APPEND keeps records whole):
//   page N columns ROWS terminal COLUMNS ROWS cursor ROW COLUMN VISIBLE utf8 0|1 colours MODEL
//   then per row "c " and the cells as four hex digits (attribute, character),
//   and "g " and the row's glyphs as sent, then "end".
void Presenter::logPage(const uint16_t* video, const CursorState& cursor) {
    static const char hex[] = "0123456789abcdef";
    std::string record = "page ";
    appendNumber(record, ++pagesLogged_);
    auto field = [&record](const char* name, unsigned a, unsigned b) {
        record += ' ';
        record += name;
        record += ' ';
        appendNumber(record, a);
        record += ' ';
        appendNumber(record, b);
    };
    field("size", columns_, rows_);
    field("terminal", terminalColumns_, terminalRows_);
    field("cursor", cursor.row, cursor.column);
    record += cursor.visible ? " 1" : " 0";
    record += features_.utf8 ? " utf8 1" : " utf8 0";
    record += " colours ";
    record += colourModelName(features_.colours);
    record += '\n';
    for (int row = 0; row < rows_; ++row) {
        const uint16_t* cells = video + static_cast<size_t>(row) * columns_;
        record += "c ";
        for (int column = 0; column < columns_; ++column) {
            for (int shift = 12; shift >= 0; shift -= 4) record += hex[(cells[column] >> shift) & 0xF];
        }
        record += "\ng ";
        for (int column = 0; column < columns_; ++column) {
            appendGlyph(static_cast<uint8_t>(cells[column] & 0xFF), record);
        }
        record += '\n';
    }
    record += "end\n";
    posix::writeAll(pageLog_, record.data(), record.size());
}

void Presenter::present(const uint16_t* video, const CursorState& cursor, std::string& out) {
    if (pageLog_ >= 0) logPage(video, cursor);
    if (clearNeeded_) appendClear(out);
    const int visibleRows = std::min(rows_, terminalRows_);
    const int visibleColumns = std::min(columns_, terminalColumns_);
    for (int row = 0; row < visibleRows; ++row) presentRow(video, row, out);

    const bool show = cursor.visible && cursor.row < visibleRows && cursor.column < visibleColumns;
    if (show) {
        moveTo(cursor.row, cursor.column, out);
        if (cursorVisible_ != 1) out += features_.cursorNormal;
        cursorVisible_ = 1;
    } else {
        if (cursorVisible_ != 0) out += features_.cursorInvisible;
        cursorVisible_ = 0;
    }
}

}  // namespace pc::terminal
