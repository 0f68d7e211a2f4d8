// The screens both programs draw, as PC cells (character, attribute).
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace scenes {

constexpr int columns = 80, rows = 25;

struct Page {
    std::vector<uint16_t> cells = std::vector<uint16_t>(columns * rows, 0x0720);
    void put(int column, int row, uint8_t character, uint8_t attribute) {
        cells[row * columns + column] = static_cast<uint16_t>(attribute << 8 | character);
    }
};

// The whole screen in one colour with a double frame, as the program's
// windows look.
inline void framedScreen(Page& page) {
    const uint8_t attribute = 0x17;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            uint8_t character = ' ';
            bool top = row == 0, bottom = row == rows - 1, left = column == 0, right = column == columns - 1;
            if ((top || bottom) && (left || right)) {
                character = top ? (left ? 0xC9 : 0xBB) : (left ? 0xC8 : 0xBC);
            } else if (top || bottom) {
                character = 0xCD;
            } else if (left || right) {
                character = 0xBA;
            }
            page.put(column, row, character, attribute);
        }
    }
}

inline void oneChangedCell(Page& page) { page.put(40, 12, 'X', 0x17); }

// A run of 60 changed cells: a field value in the highlight colour.
inline void changedRun(Page& page) {
    const char* text = "The quick brown fox jumps over the lazy dog, 0123456789 ABCD";
    for (int i = 0; i < 60; ++i) page.put(10 + i, 5, static_cast<uint8_t>(text[i]), 0x1B);
}

struct Scene {
    const char* name;
    void (*draw)(Page&);
};
// Drawn in this order, each on top of the one before.
inline const Scene all[] = {
    {"framed screen", framedScreen},
    {"one changed cell", oneChangedCell},
    {"run of 60 cells", changedRun},
};

}  // namespace scenes
