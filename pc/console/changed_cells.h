// Which cells of the page differ from what the console shows, as rectangles
// to write with one call each. Pure.
#pragma once

#include <cstdint>
#include <vector>

namespace pc::console {

// Rows and columns 0-based, both ends included.
struct CellRect {
    uint16_t top, left, bottom, right;
    bool operator==(const CellRect&) const = default;
};

// Each run of adjacent rows that hold a change, as one rectangle from the
// leftmost to the rightmost changed column of the run: few calls for a
// dialog drawn or a field edited, and no unchanged row written.
std::vector<CellRect> changedRects(const uint16_t* page, const uint16_t* shown, uint16_t columns,
                                   uint16_t rows);

}  // namespace pc::console
