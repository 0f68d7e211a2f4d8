/*
 * Compares two row-major pages row by row, reducing each row to its first and last changed column
 * and merging it into the rectangle left open by the row above.
 */
#include "pc/console/changed_cells.h"

#include <algorithm>

namespace pc::console {

std::vector<CellRect> changedRects(const uint16_t* page, const uint16_t* shown, uint16_t columns,
                                   uint16_t rows) {
    std::vector<CellRect> rects;
    bool open = false;
    for (uint16_t row = 0; row < rows; ++row) {
        // Widened first, since the product of two 16-bit values can overflow int.
        const uint16_t* now = page + static_cast<size_t>(row) * columns;
        const uint16_t* was = shown + static_cast<size_t>(row) * columns;
        int first = -1, last = -1;
        for (int column = 0; column < columns; ++column) {
            if (now[column] == was[column]) continue;
            if (first < 0) first = column;
            last = column;
        }
        if (first < 0) {
            open = false;
            continue;
        }
        // Open implies a rectangle was already pushed, so back() is valid.
        if (open) {
            CellRect& rect = rects.back();
            rect.bottom = row;
            // Columns 3..5 above 10..12 give 3..12, unchanged cells between included.
            rect.left = std::min<uint16_t>(rect.left, static_cast<uint16_t>(first));
            rect.right = std::max<uint16_t>(rect.right, static_cast<uint16_t>(last));
        } else {
            rects.push_back({row, static_cast<uint16_t>(first), row, static_cast<uint16_t>(last)});
            open = true;
        }
    }
    return rects;
}

}  // namespace pc::console
