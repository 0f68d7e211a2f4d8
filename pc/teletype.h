// Console text written into video memory at the hardware cursor, the way the
// BIOS teletype writes it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

struct TeletypeCursor {
    uint8_t row;     // 0-based
    uint8_t column;  // 0-based
};

// Printable bytes keep the attribute of the cell they land on; CR goes to
// column 1, LF to column 1 of the next row, BS back one column, and the page
// scrolls up at the bottom with a blank 07h row. Returns how many BEL bytes
// the text held (each one a beep).
int teletypeWrite(uint16_t* page, uint16_t columns, uint16_t rows, TeletypeCursor& cursor, const char* text,
                  size_t length);

}  // namespace pc
