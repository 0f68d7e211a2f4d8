// Text output into windows: every write stores into the window's buffer
// first, then draws through drawCell, so covered and hidden windows keep it.
#include <cstring>

#include "base/screen.h"
#include "window/window.h"

namespace window {

namespace {

// putString's walk: right along the row, then (with wrap) to column 2 of the
// next row. False when the walk ends. The last check only matters for windows
// too small to have an interior column, which must never leave their cells.
bool advance(const Window& w, uint16_t& c, uint16_t& r) {
    if (uint32_t(c) + 1 == w.width) {
        if (!w.wrap || r >= w.height) return false;
        c = 2;
        ++r;
    } else {
        ++c;
    }
    return uint32_t(c) + 1 <= w.width && r <= w.height;
}

Cell& cellAt(Window& w, uint16_t c, uint16_t r) { return w.cells[uint32_t(r - 1) * w.width + (c - 1)]; }

}  // namespace

void Window::putChar(uint16_t column, uint16_t row_, uint8_t attribute, uint8_t character) {
    if (row_ > height || column > width) return;
    if (column == 0) column = cursorCol;
    if (row_ == 0) row_ = cursorRow;
    // The cursor of a window smaller than 3 x 3 can lie outside it.
    if (column < 1 || row_ < 1 || column > width || row_ > height) return;
    if (!cells) return;
    if (attribute == 0) attribute = attr;
    cellAt(*this, column, row_) = Cell{attribute, character};
    drawCell(column, row_, attribute, character);
    moveCursor(uint16_t(column + 1), row_);
}

void Window::putString(uint16_t column, uint16_t row_, uint8_t attribute, const char* text) {
    if (row_ > height || uint32_t(column) + 1 > width) return;
    if (!text || !cells) return;
    if (attribute == 0) attribute = attr;
    if (column == 0) column = cursorCol;
    if (row_ == 0) row_ = cursorRow;
    if (column < 1 || row_ < 1 || uint32_t(column) + 1 > width || row_ > height) return;

    const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
    uint32_t stored = 0;
    uint16_t c = column, r = row_;
    while (*p) {
        cellAt(*this, c, r) = Cell{attribute, *p++};
        ++stored;
        if (!advance(*this, c, r)) break;
    }

    // A carriage return takes its cell but leaves the screen as it was.
    c = column;
    r = row_;
    for (uint32_t i = 0; i < stored; ++i) {
        const Cell& cell = cellAt(*this, c, r);
        if (cell.character != 13) drawCell(c, r, cell.attr, cell.character);
        moveCursor(uint16_t(c + 1), r);
        advance(*this, c, r);
    }
}

void Window::clearRun(uint16_t column, uint16_t row_, uint16_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t c = uint32_t(column) + i;
        if (c > width) break;  // every later cell is refused as well
        putChar(uint16_t(c), row_, 0, ' ');
    }
    uint32_t end = uint32_t(column) + count;
    if (end <= 0xFFFF) moveCursor(uint16_t(end), row_);
}

void Window::putCentred(const char* text, uint16_t row_) {
    if (!text) text = "";
    uint32_t length = std::strlen(text);
    // A text wider than the window is cut to the interior, so it still shows
    // and its length is what the next call has to erase.
    uint32_t written = length;
    uint32_t interior = width >= 2 ? width - 2u : 0u;
    if (length > width) written = interior;
    uint16_t n = uint16_t(written);
    uint16_t s = centreColumn(width, n);

    if (centredLength != 0) {
        uint16_t p = centredLength;
        uint16_t ps = centreColumn(width, p);
        int32_t lead = int32_t(s) - int32_t(ps);
        for (int32_t i = 0; i < lead; ++i) putString(uint16_t(ps + i), row_, 0, " ");
        int32_t trail = int32_t(p) - lead - int32_t(n);
        for (int32_t i = 0; i < trail; ++i) putString(uint16_t(s + n + i), row_, 0, " ");
    }

    if (written == length) {
        putString(s, row_, 0, text);
    } else {
        // Only the cut part, a cell at a time: it must not wrap on.
        for (uint32_t i = 0; i < n; ++i) {
            char one[2] = {text[i], 0};
            putString(uint16_t(s + i), row_, 0, one);
        }
    }
    centredLength = n;
}

void Window::putHotText(uint16_t column, uint16_t row_, const char* text) {
    if (!text) return;
    size_t length = std::strlen(text);
    size_t i = 0;
    uint32_t at = column;
    while (i < length) {
        if (at > width) break;  // putChar drops everything from here on
        if (text[i] == '~') {
            while (i < length && text[i] == '~') ++i;
            if (i == length) return;
            putChar(uint16_t(at), row_, base::attrHighlight(), uint8_t(text[i]));
        } else {
            putChar(uint16_t(at), row_, 0, uint8_t(text[i]));
        }
        ++at;
        ++i;
    }
}

void Window::putSlice(uint16_t column, uint16_t row_, uint16_t start, uint16_t fieldWidth, const char* text,
                      uint8_t attribute) {
    base::Screen screen;
    screen.hideCursor();
    // A field of no cells has no position to write.
    if (text && start < fieldWidth) {
        size_t length = std::strlen(text);
        for (uint32_t k = 0; k < length && start + k + 1 <= fieldWidth; ++k) {
            uint32_t c = uint32_t(column) + start + k;
            if (c > width) break;
            putChar(uint16_t(c), row_, attribute, uint8_t(text[k]));
        }
    }
    screen.restoreCursor();
}

}  // namespace window
