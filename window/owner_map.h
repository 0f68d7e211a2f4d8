// The window manager's private state: the owner map and its screen size.
#pragma once

#include <cstddef>
#include <cstdint>

namespace window {

class Window;

// One entry per screen cell, row by row; null until the first window exists
// (and after a failed allocation, when no window draws).
extern Window** ownerMap;
extern uint16_t screenCols;
extern uint16_t screenRows;

// Index of a 1-based screen cell in the owner map.
inline uint32_t ownerIndex(uint32_t column, uint32_t row) { return (row - 1) * screenCols + (column - 1); }

// Every entry back to no owner.
void clearOwnerMap();

// Where the owner map and cell buffers come from: base::allocate, or a test's
// stand-in that refuses one of them.
extern void* (*windowAllocate)(size_t size);

}  // namespace window
