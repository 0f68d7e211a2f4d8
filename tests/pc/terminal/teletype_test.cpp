/*
 * Checks teletypeWrite on a small page held in memory, with no terminal involved. The function
 * changes the cells in place, moves the cursor it is given and returns the number of bells, so
 * each case compares all three. A table covers control characters, wrapping and scrolling; a
 * second test looks at the attributes, which the table ignores.
 */
#include "pc/teletype.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pc::terminal {
namespace {

// A 6 x 3 page whose rows read "aaaaaa", "bbbbbb", "cccccc" in 17h.
struct SmallPage {
    static constexpr uint16_t columns = 6, rows = 3;
    // Row after row, character in the low byte and attribute in the high byte: row 1 is filled
    // with 0x1762, and row 2, column 3 is at index 2 * 6 + 3 = 15.
    std::vector<uint16_t> cells;
    SmallPage() {
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column)
                cells.push_back(static_cast<uint16_t>(0x1700 | ('a' + row)));
        }
    }
    std::string row(int r) const {
        std::string text;
        for (int c = 0; c < columns; ++c) text += static_cast<char>(cells[r * columns + c] & 0xFF);
        return text;
    }
    uint8_t attribute(int r, int c) const { return cells[r * columns + c] >> 8; }
};

struct TeletypeCase {
    const char* name;
    TeletypeCursor start;
    std::string text;
    const char* rows[3];
    TeletypeCursor end;
    int bells;
};

TEST(Teletype, WritesAtTheCursorLikeTheBios) {
    // Backspace moves without erasing: from column 3, two of them lead to column 1, X is written
    // there and the cursor goes to 2, and the last one returns to 1 with X still in place.
    // Scrolling happens as soon as the last cell is filled: the cursor {7, 9} is brought to {2,
    // 5}, x is written, the page moves up and the cursor ends at {2, 0}.
    const TeletypeCase cases[] = {
        // clang-format off
        {"text", {1, 2}, "xy", {"aaaaaa", "bbxybb", "cccccc"}, {1, 4}, 0},
        {"carriage return", {1, 3}, "x\rY", {"aaaaaa", "Ybbxbb", "cccccc"}, {1, 1}, 0},
        {"line feed starts the next row", {0, 4}, "x\ny", {"aaaaxa", "ybbbbb", "cccccc"}, {1, 1}, 0},
        {"line end", {0, 0}, "ab\r\n", {"abaaaa", "bbbbbb", "cccccc"}, {1, 0}, 0},
        {"wrap at the last column", {0, 4}, "xyz", {"aaaaxy", "zbbbbb", "cccccc"}, {1, 1}, 0},
        {"backspace", {0, 3}, "\b\bX\b", {"aXaaaa", "bbbbbb", "cccccc"}, {0, 1}, 0},
        {"backspace stops at column 1", {2, 0}, "\bq", {"aaaaaa", "bbbbbb", "qccccc"}, {2, 1}, 0},
        {"bell writes nothing", {0, 0}, "\a\aq", {"qaaaaa", "bbbbbb", "cccccc"}, {0, 1}, 2},
        {"line feed at the bottom scrolls", {2, 3}, "x\n", {"bbbbbb", "cccxcc", "      "}, {2, 0}, 0},
        {"wrap at the bottom scrolls", {2, 5}, "xy", {"bbbbbb", "cccccx", "y     "}, {2, 1}, 0},
        {"a cursor beyond the page writes at its edge", {7, 9}, "x", {"bbbbbb", "cccccx", "      "}, {2, 0}, 0},
        // clang-format on
    };
    for (const TeletypeCase& c : cases) {
        // A fresh page for each case, since the write alters it.
        SmallPage page;
        TeletypeCursor cursor = c.start;
        int bells = teletypeWrite(page.cells.data(), SmallPage::columns, SmallPage::rows, cursor,
                                  c.text.data(), c.text.size());
        for (int r = 0; r < 3; ++r) EXPECT_EQ(page.row(r), c.rows[r]) << c.name << " row " << r;
        EXPECT_EQ(cursor.row, c.end.row) << c.name;
        EXPECT_EQ(cursor.column, c.end.column) << c.name;
        EXPECT_EQ(bells, c.bells) << c.name;
    }
}

TEST(Teletype, KeepsTheCellAttributeAndScrollsInA07hRow) {
    SmallPage page;
    page.cells[1 * SmallPage::columns + 2] = 0x4F62;  // 'b' in 4Fh
    TeletypeCursor cursor{1, 2};
    teletypeWrite(page.cells.data(), SmallPage::columns, SmallPage::rows, cursor, "Q", 1);
    // Only the low byte changes: 'Q' is 51h and the 4Fh stays.
    EXPECT_EQ(page.cells[1 * SmallPage::columns + 2], 0x4F51);

    cursor = {2, 0};
    teletypeWrite(page.cells.data(), SmallPage::columns, SmallPage::rows, cursor, "\n", 1);
    EXPECT_EQ(page.cells[0 * SmallPage::columns + 2], 0x4F51);  // moved up a row
    // The new row is spaces in 07h, not in the 17h of the rows around it.
    for (int c = 0; c < SmallPage::columns; ++c) EXPECT_EQ(page.cells[2 * SmallPage::columns + c], 0x0720);
}

}  // namespace
}  // namespace pc::terminal
