/*
 * Lays a run of bytes onto a text page of 16-bit cells, character in the low byte and attribute in
 * the high byte. teletypeWrite moves the caller's cursor, which carries the position from one call
 * to the next, and nextLine scrolls the page when no row is left below.
 */
#include "pc/teletype.h"

#include <algorithm>

namespace pc {

namespace {

void scrollUp(uint16_t* page, uint16_t columns, uint16_t rows) {
    const size_t rowCells = columns;
    // The ranges overlap, which std::copy allows because the destination starts before the source;
    // a one-row page copies nothing and is only blanked.
    std::copy(page + rowCells, page + rowCells * rows, page);
    std::fill(page + rowCells * (rows - 1u), page + rowCells * rows, static_cast<uint16_t>(0x0720));
}

void nextLine(uint16_t* page, uint16_t columns, uint16_t rows, TeletypeCursor& cursor) {
    cursor.column = 0;
    if (cursor.row + 1u < rows) {
        ++cursor.row;
    } else {
        scrollUp(page, columns, rows);
    }
}

}  // namespace

int teletypeWrite(uint16_t* page, uint16_t columns, uint16_t rows, TeletypeCursor& cursor, const char* text,
                  size_t length) {
    int bells = 0;
    if (columns == 0 || rows == 0) return 0;
    // A cursor set beyond the page writes at its edge.
    if (cursor.row >= rows) cursor.row = static_cast<uint8_t>(rows - 1);
    if (cursor.column >= columns) cursor.column = static_cast<uint8_t>(columns - 1);
    for (size_t i = 0; i < length; ++i) {
        const uint8_t byte = static_cast<uint8_t>(text[i]);
        switch (byte) {
        case 0x07: ++bells; break;
        case 0x08:
            if (cursor.column > 0) --cursor.column;
            break;
        case 0x0D: cursor.column = 0; break;
        case 0x0A: nextLine(page, columns, rows, cursor); break;
        default: {
            uint16_t& cell = page[static_cast<size_t>(cursor.row) * columns + cursor.column];
            cell = static_cast<uint16_t>((cell & 0xFF00) | byte);
            // The wrap comes at once: a character in column 79 of an 80-column page leaves the
            // cursor in column 0 of the next row.
            if (cursor.column + 1u < columns) {
                ++cursor.column;
            } else {
                nextLine(page, columns, rows, cursor);
            }
            break;
        }
        }
    }
    return bells;
}

}  // namespace pc
