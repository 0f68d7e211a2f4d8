// Text into windows: characters, strings with and without wrap, blank runs,
// centred lines, hot-key text, field slices, and windows too small or placed
// oddly for any of them.
#include <algorithm>
#include <cstring>

#include "tests/window/window_fixture.h"

namespace window {
namespace {

using WritingTest = WindowTest;

// Width 12 makes column 12 the right frame column and column 11 the last interior one. putChar may
// use every column of the window, while putString stops at column 11 and so writes nothing when it
// starts at 12.
TEST_F(WritingTest, PutCharReachesTheRightFrameColumnButPutStringDoesNot) {
    Window* w = make({.col = 1, .row = 1, .width = 12, .height = 5});
    // Attribute 0 takes the window's own attribute, so this cell also loses the frame colour: 0x1E
    // becomes 0x17.
    w->putChar(12, 2, 0, 'X');
    EXPECT_EQ(pc::fake::cellAt(12, 2), normalColour * 256 + 'X');
    w->putString(12, 2, 0x4F, "Y");
    EXPECT_EQ(pc::fake::cellAt(12, 2), normalColour * 256 + 'X');
    // Rows and columns past the window are refused outright.
    auto before = snapshot();
    // A refused write must leave the window cursor alone as well as the screen, so both
    // coordinates are kept for comparison.
    uint16_t cc = w->cursorCol, cr = w->cursorRow;
    w->putChar(13, 2, 0, 'Z');
    w->putChar(2, 6, 0, 'Z');
    w->putString(2, 6, 0, "Z");
    w->putString(13, 3, 0, "Z");
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(w->cursorCol, cc);
    EXPECT_EQ(w->cursorRow, cr);
}

// A new window's cursor is at (2, 2), so the first character, 65 or 'A', lands there and moves it
// to column 3. The two characters of "bc" continue from that point and leave it at 5.
TEST_F(WritingTest, PositionAndAttributeZeroMeanTheCursorAndTheWindowsAttribute) {
    Window* w = make({.col = 1, .row = 1, .width = 12, .height = 5});
    w->putChar(0, 0, 0, 65);
    EXPECT_EQ(pc::fake::cellAt(2, 2), normalColour * 256 + 65);
    EXPECT_EQ(cell(w, 2, 2).attr, normalColour);
    EXPECT_EQ(w->cursorCol, 3);
    EXPECT_EQ(w->cursorRow, 2);
    // The hardware cursor follows because this is the active window. With the origin at (1, 1),
    // window and screen columns are the same number.
    EXPECT_EQ(cursorCol(), 3);
    w->putString(0, 0, 0x4F, "bc");
    EXPECT_EQ(chars(2, 2, 4), "Abc");
    EXPECT_EQ(attrs(2, 3, 4), rep(char(0x4F), 2));
    EXPECT_EQ(w->cursorCol, 5);
    // Every character value is stored and drawn as it is.
    w->putChar(6, 3, 0, 0x00);
    w->putChar(7, 3, 0, 0xFF);
    EXPECT_EQ(pc::fake::charAt(6, 3), 0x00);
    EXPECT_EQ(pc::fake::charAt(7, 3), 0xFF);
}

TEST_F(WritingTest, PutStringCutsOrWrapsAtTheLastInteriorColumn) {
    // Width 12: the last interior column is 11; "ABCDE" starts at column 9.
    struct Case {
        uint16_t wrap, row;
        const char* sameRow;  // columns 9..12 of the window row
        const char* nextRow;  // columns 1..4 of the row below, when there is one
        uint16_t cursorCol, cursorRow;
    };
    // A, B and C fill columns 9 to 11. With wrap, D and E go to columns 2 and 3 of the next row
    // and the cursor ends at 4; without it, the cursor stays on column 11. Row 5 is the bottom
    // frame row, hence the corner \xBC at column 12. The \xBA before "DE" is a literal of its own
    // because a hex escape takes in every hex digit that follows, and D and E are hex digits.
    const Case cases[] = {
        {0, 2, "ABC\xBA", "\xBA   ", 11, 2},
        {1, 2, "ABC\xBA",
         "\xBA"
         "DE ",
         4, 3},
        {1, 5, "ABC\xBC", nullptr, 11, 5},  // the last row: the rest is dropped
    };
    for (const Case& k : cases) {
        Window* w = make({.col = 1, .row = 1, .width = 12, .height = 5, .wrap = k.wrap});
        w->putString(9, k.row, 0, "ABCDE");
        EXPECT_EQ(chars(k.row, 9, 12), k.sameRow) << "wrap " << k.wrap << " row " << k.row;
        if (k.nextRow) {
            EXPECT_EQ(chars(k.row + 1, 1, 4), k.nextRow) << "wrap " << k.wrap;
        }
        EXPECT_EQ(w->cursorCol, k.cursorCol) << "wrap " << k.wrap << " row " << k.row;
        EXPECT_EQ(w->cursorRow, k.cursorRow) << "wrap " << k.wrap << " row " << k.row;
        // The screen shows a frame character here while the buffer cell still holds 0, so the
        // frame is drawn without going through the stored cells.
        EXPECT_EQ(cell(w, 12, k.row).character, 0) << "the frame column is never stored";
        EXPECT_TRUE(blankOutside(1, 1, 12, 5));
        destroy(w);
        repaintAll();
    }
}

// The 'Z' marks the cell where the return will fall. It stays visible with its attribute 0x4F, yet
// the return takes up a column: five characters from column 2 leave the cursor at 7. Buffer and
// screen differ at that cell until redrawInterior draws the stored 13.
TEST_F(WritingTest, ACarriageReturnIsStoredButLeavesTheScreenCellAlone) {
    Window* w = make({.col = 1, .row = 1, .width = 12, .height = 5});
    w->putChar(4, 2, 0x4F, 'Z');
    w->putString(2, 2, 0, "AB\rCD");
    EXPECT_EQ(chars(2, 2, 6), "ABZCD");
    EXPECT_EQ(pc::fake::attrAt(4, 2), 0x4F);
    EXPECT_EQ(cell(w, 4, 2).character, 13);
    EXPECT_EQ(cell(w, 4, 2).attr, normalColour);
    EXPECT_EQ(w->cursorCol, 7);
    w->redrawInterior();
    EXPECT_EQ(pc::fake::cellAt(4, 2), normalColour * 256 + 13);
}

TEST_F(WritingTest, ClearRunBlanksInTheWindowsAttributeAndMovesTheCursorPastIt) {
    Window* w = make({.col = 1, .row = 1, .width = 12, .height = 5});
    w->putString(2, 3, 0x4F, "ABCDEFGHIJ");
    // Three cells from column 4 are columns 4 to 6, so D, E and F go and the cursor stops at 7.
    w->clearRun(4, 3, 3);
    EXPECT_EQ(chars(3, 2, 11), "AB   FGHIJ");
    EXPECT_EQ(attrs(3, 4, 6), rep(char(normalColour), 3));
    EXPECT_EQ(w->cursorCol, 7);
    EXPECT_EQ(w->cursorRow, 3);
    // A run past the window: the frame column takes a blank, nothing beyond.
    w->clearRun(9, 3, 60000);
    // Columns 9 to 12 are blanked, which overwrites the right frame character. The cursor still
    // goes no further than column 11, the last interior one.
    EXPECT_EQ(chars(3, 9, 12), "    ");
    EXPECT_EQ(pc::fake::cellAt(13, 3), 0x0720);
    EXPECT_EQ(w->cursorCol, 11);
}

// The 18 interior columns are 2 to 19. Six characters leave 12 free, 6 on each side, so "ABCDEF"
// starts at column 8; "XY" starts at column 10. centredLength holds the length of the last centred
// text, which tells the next call how much to blank: here columns 8 to 13, while the '#' on either
// side stays.
TEST_F(WritingTest, PutCentredBlanksWhatTheNewTextLeavesOfTheOldOne) {
    Window* w = make({.col = 1, .row = 1, .width = 20, .height = 5});
    w->putString(2, 3, 0x4F, "##################");
    w->putCentred("ABCDEF", 3);
    EXPECT_EQ(chars(3, 8, 13), "ABCDEF");
    EXPECT_EQ(w->centredLength, 6);
    w->putCentred("XY", 3);
    EXPECT_EQ(chars(3, 7, 14), "#  XY  #");
    EXPECT_EQ(attrs(3, 8, 13), rep(char(normalColour), 6));
    EXPECT_EQ(w->centredLength, 2);
    // Longer after shorter: the new text covers the old, nothing else changes.
    w->putCentred("LONGER", 3);
    EXPECT_EQ(chars(3, 2, 19), "######LONGER######");
    EXPECT_EQ(w->centredLength, 6);
}

// wrap is on so that a text passed on uncut would show up in row 4.
TEST_F(WritingTest, PutCentredCutsATextWiderThanTheWindowToTheInterior) {
    Window* w = make({.col = 1, .row = 1, .width = 12, .height = 5, .wrap = 1});
    w->putCentred("0123456789ABCDEFGHIJ", 3);
    EXPECT_EQ(chars(3, 1, 12),
              "\xBA"
              "0123456789\xBA");
    EXPECT_EQ(chars(4, 1, 12), "\xBA" + rep(' ', 10) + "\xBA");  // no wrap onto the next row
    // The length kept is that of the cut text, 10 and not 20, so the next call blanks exactly
    // columns 2 to 11.
    EXPECT_EQ(w->centredLength, 10);
    // The next centred text erases all of it.
    w->putCentred("AB", 3);
    EXPECT_EQ(chars(3, 1, 12),
              "\xBA"
              "    AB    \xBA");
}

// Tildes are not drawn and take no column. A run of them counts as one, and a run at the end of
// the text highlights nothing. In the first case '(' is at column 16 and a space at 17, so the 'w'
// after the tilde is at 18.
TEST_F(WritingTest, PutHotTextHighlightsTheCharacterAfterEachTildeRun) {
    struct Case {
        uint16_t column;
        const char* text;
        const char* shown;
        std::vector<uint16_t> highlighted;  // screen columns
    };
    const Case cases[] = {
        {16, "( ~word, ~ignore case, sub~dirs )", "( word, ignore case, subdirs )", {18, 24, 40}},
        {2, "Edit it? ~Y/~N,   ~E~s~c to Quit All", "Edit it? Y/N,   Esc to Quit All", {11, 13, 18, 19, 20}},
        {2, "a~~~b", "ab", {3}},
        {2, "ab~", "ab", {}},
    };
    for (const Case& k : cases) {
        Window* w = make({.col = 1, .row = 1, .width = 60, .height = 5});
        w->putHotText(k.column, 2, k.text);
        size_t n = std::strlen(k.shown);
        uint16_t last = uint16_t(k.column + n - 1);
        EXPECT_EQ(chars(2, k.column, last), k.shown) << k.text;
        for (uint16_t c = k.column; c <= last; ++c) {
            bool hot = std::find(k.highlighted.begin(), k.highlighted.end(), c) != k.highlighted.end();
            EXPECT_EQ(pc::fake::attrAt(c, 2), hot ? highlightColour : normalColour) << k.text << " col " << c;
        }
        // The cell after the text must be untouched, which shows that the dropped tildes left no
        // extra characters behind.
        EXPECT_EQ(pc::fake::cellAt(last + 1, 2), normalColour * 256 + ' ') << k.text;
        destroy(w);
        repaintAll();
    }
    // No wrapping: what falls past the window is dropped.
    Window* narrow = make({.col = 1, .row = 1, .width = 8, .height = 4});
    // Without the tilde, "abcdef" starts at column 5: 'd' lands on column 8, the right frame
    // column, and 'e' and 'f' are dropped. Hot text reaches the frame column as putChar does,
    // unlike putString.
    narrow->putHotText(5, 2, "ab~cdef");
    EXPECT_EQ(chars(2, 5, 8), "abcd");
    EXPECT_EQ(pc::fake::cellAt(9, 2), 0x0720);
    EXPECT_EQ(chars(3, 2, 4), "   ");
}

// start counts cells skipped at the left of the field, not characters skipped in the text: with
// start 3, 'A' goes to column 8 and only "AB" fits. Cells the text doesn't reach keep their dots,
// and a start equal to the field width writes nothing.
TEST_F(WritingTest, PutSliceWritesOnlyFromStartToTheFieldsEnd) {
    // Field of 5 cells at window column 5, row 2 (screen columns 5..9).
    struct Case {
        uint16_t start, fieldWidth;
        const char* text;
        const char* field;
    };
    const Case cases[] = {
        {3, 5, "ABCDE", "...AB"}, {0, 5, "ABCDEFG", "ABCDE"}, {1, 5, "AB", ".AB.."},
        {5, 5, "ABCDE", "....."}, {0, 0, "ABCDE", "....."},
    };
    for (const Case& k : cases) {
        Window* w = make({.col = 1, .row = 1, .width = 20, .height = 4});
        // The dots reach one column beyond the field on each side, so a write that strays to
        // column 4 or 10 is noticed.
        w->putString(4, 2, 0, ".......");  // columns 4..10
        // Hiding the cursor first means that the shape checked below can only come from putSlice,
        // even in the cases that write no text.
        Screen screen;
        screen.hideCursor();
        w->putSlice(5, 2, k.start, k.fieldWidth, k.text, 0x4F);
        EXPECT_EQ(chars(2, 5, 9), k.field) << k.start << " " << k.text;
        EXPECT_EQ(chars(2, 4, 4), ".");
        EXPECT_EQ(chars(2, 10, 10), ".");
        // The cursor is visible afterwards, even though it was hidden before.
        EXPECT_EQ(pc::fake::cursorShape(), 0x0607) << k.start << " " << k.text;
        destroy(w);
        repaintAll();
    }
}

TEST_F(WritingTest, WindowsTooSmallForAnInteriorNeverLeaveTheirCells) {
    struct Case {
        uint16_t width, height;
    };
    const Case cases[] = {{1, 1}, {2, 2}, {1, 3}, {3, 1}, {2, 5}, {5, 2}, {0, 4}, {4, 0}, {0, 0}};
    for (const Case& k : cases) {
        for (uint16_t wrap = 0; wrap <= 1; ++wrap) {
            Window* w = make(
                {.col = 10, .row = 10, .width = k.width, .height = k.height, .title = "Title", .wrap = wrap});
            // The starting cursor (2, 2): putChar may use it only where that
            // cell exists, putString only where it is an interior column.
            auto buffer = [&] {
                // A cell is compared as two raw bytes, so a change of character or attribute
                // counts. A window without a buffer gives an empty string, and nothing is read
                // through a null pointer.
                size_t n = size_t(k.width) * k.height;
                return w->cells ? std::string(reinterpret_cast<const char*>(w->cells), 2 * n) : std::string();
            };
            std::string before = buffer();
            w->putChar(0, 0, 0, 'X');
            // Of these sizes only 2 x 2, 2 x 5 and 5 x 2 contain cell (2, 2).
            EXPECT_EQ(buffer() != before, k.width >= 2 && k.height >= 2) << k.width << " x " << k.height;
            before = buffer();
            w->putString(0, 0, 0, "S");
            // The last interior column is width - 1, so column 2 is interior only from width 3 on.
            // Height 2 is enough because putString accepts the bottom frame row. Only 5 x 2
            // qualifies.
            EXPECT_EQ(buffer() != before, k.width >= 3 && k.height >= 2) << k.width << " x " << k.height;

            // From here on only the screen is checked: each call may write or do nothing, as long
            // as it stays inside the window's rectangle. Both wrap settings run, since wrapping is
            // another way to leave it.
            w->putString(0, 0, 0, "LONGTEXT");
            w->putString(1, 1, 0, "LONGTEXT");
            w->putCentred("ABCDEFGHIJ", 1);
            w->putCentred("AB", 0);
            w->clearRun(0, 0, 10);
            w->putHotText(0, 0, "~a~b~c");
            w->putSlice(0, 1, 0, 10, "abcdefgh", 0);
            w->moveCursor(0, 0);
            w->moveCursor(1, 1);
            w->showTitle("A title");
            w->redraw();
            // With a width or height of 0 no cell counts as inside, so the whole screen must still
            // be blank.
            EXPECT_TRUE(blankOutside(10, 10, k.width, k.height))
                << k.width << " x " << k.height << " wrap " << wrap;
            destroy(w);
            // The next size may be smaller, and anything this window left on the screen would then
            // fail its blankOutside check.
            repaintAll();
        }
    }
}

// A screen position is origin + window position - 1, so with origin 0 window column 10 falls on
// screen column 9 and row 5 on row 4. That leaves 9 x 4 cells visible.
TEST_F(WritingTest, AWindowAtOriginZeroDrawsOnlyTheCellsOnTheScreen) {
    // Column 0, row 0: the window's first column and row lie off the screen.
    Window* w = make({.col = 0, .row = 0, .width = 10, .height = 5});
    EXPECT_EQ(pc::fake::cellAt(1, 1), normalColour * 256 + ' ');  // window cell (2, 2)
    EXPECT_EQ(pc::fake::charAt(9, 1), uint8_t(dV));
    EXPECT_EQ(chars(4, 1, 9), rep(dH, 8) + dBR);
    EXPECT_TRUE(blankOutside(1, 1, 9, 4));
    EXPECT_EQ(ownerOf(1, 1), w);
    EXPECT_EQ(ownerOf(10, 1), nullptr);

    auto before = snapshot();
    w->putChar(1, 2, 0, 'L');    // would be screen column 0
    w->putString(3, 1, 0, "T");  // would be screen row 0
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(cell(w, 1, 2).character, 'L');
    // Window column 1 would be screen column 0, so the move is refused before the hardware cursor
    // is set.
    int sets = pc::fake::cursorPositionSets();
    w->moveCursor(1, 3);
    EXPECT_EQ(pc::fake::cursorPositionSets(), sets);
    w->moveCursor(2, 2);
    EXPECT_EQ(cursorCol(), 1);
    EXPECT_EQ(cursorRow(), 1);
}

// The right and bottom frame lines lie at column 300 and row 60, so the screen shows only the top
// line, the left line and blank interior.
TEST_F(WritingTest, AWindowLargerThanTheScreenIsClippedToIt) {
    Window* w = make({.col = 1, .row = 1, .width = 300, .height = 60, .frameStyle = frameSingle});
    EXPECT_EQ(chars(1, 1, 80), std::string(1, sTL) + rep(sH, 79));
    EXPECT_EQ(pc::fake::charAt(1, 25), uint8_t(sV));
    EXPECT_EQ(pc::fake::charAt(80, 25), ' ');
    // 'a' to 'c' take screen columns 78 to 80. The rest goes to window columns 81 to 83 in the
    // buffer alone, because putString is limited by the window's width and not by the screen's.
    w->putString(78, 25, 0x4F, "abcdef");
    EXPECT_EQ(chars(25, 78, 80), "abc");
    EXPECT_EQ(cell(w, 83, 25).character, 'f');
    w->putString(2, 40, 0, "below");
    EXPECT_EQ(cell(w, 2, 40).character, 'b');
    EXPECT_EQ(ownerOf(80, 25), w);
}

}  // namespace
}  // namespace window
