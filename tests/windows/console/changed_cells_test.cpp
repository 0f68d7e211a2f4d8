/*
 * Checks how the differences between a wanted page and the page already shown become rectangles to
 * rewrite. Each test alters cells of one page, leaves the other alone and compares the result,
 * whose order counts: top row, left column, bottom row, right column, both corners included.
 */
#include "pc/console/changed_cells.h"

#include <gtest/gtest.h>

#include <vector>

namespace pc::console {
namespace {

constexpr uint16_t columns = 80, rows = 25;

struct Pages {
    std::vector<uint16_t> page = std::vector<uint16_t>(columns * rows, 0x0720);
    // Copied from page, so it has to stay declared after it: members are initialised in
    // declaration order.
    std::vector<uint16_t> shown = page;
    void change(int row, int column, uint16_t cell = 0x1741) { page[row * columns + column] = cell; }
    std::vector<CellRect> rects() const { return changedRects(page.data(), shown.data(), columns, rows); }
};

TEST(ChangedCells, NothingChangedWritesNothing) { EXPECT_TRUE(Pages{}.rects().empty()); }

TEST(ChangedCells, AnAttributeAloneIsAChange) {
    Pages p;
    p.change(3, 7, 0x1720);
    EXPECT_EQ(p.rects(), (std::vector<CellRect>{{3, 7, 3, 7}}));
}

TEST(ChangedCells, OneRowFromItsFirstToItsLastChange) {
    Pages p;
    p.change(0, 2);
    p.change(0, 79);
    EXPECT_EQ(p.rects(), (std::vector<CellRect>{{0, 2, 0, 79}}));
}

TEST(ChangedCells, AdjacentRowsMergeAcrossTheirColumns) {
    Pages p;
    p.change(5, 10);
    p.change(6, 4);
    p.change(7, 30);
    // The columns 10, 4 and 30 widen one rectangle to 4 through 30, unchanged cells between them
    // included.
    EXPECT_EQ(p.rects(), (std::vector<CellRect>{{5, 4, 7, 30}}));
}

TEST(ChangedCells, AnUnchangedRowSplitsTheRectangles) {
    Pages p;
    p.change(1, 1);
    p.change(3, 3);
    p.change(24, 79);
    EXPECT_EQ(p.rects(), (std::vector<CellRect>{{1, 1, 1, 1}, {3, 3, 3, 3}, {24, 79, 24, 79}}));
}

TEST(ChangedCells, AWholeNewPageIsOneRectangle) {
    Pages p;
    for (uint16_t& cell : p.page) cell = 0x1F20;
    EXPECT_EQ(p.rects(), (std::vector<CellRect>{{0, 0, 24, 79}}));
}

}  // namespace
}  // namespace pc::console
