// Frames, titles, redraw, repaint order, hide and show.
#include "tests/window/window_fixture.h"

namespace window {
namespace {

using DrawingTest = WindowTest;

std::string line(char left, char fill, size_t n, char right) {
    return std::string(1, left) + rep(fill, n) + std::string(1, right);
}

TEST_F(DrawingTest, FramesOfBothStylesAreDrawnFromTheirCharacters) {
    struct Case {
        uint16_t style;
        char tl, tr, bl, br, h, v;
    };
    const Case cases[] = {
        {frameDouble, dTL, dTR, dBL, dBR, dH, dV},
        {frameSingle, sTL, sTR, sBL, sBR, sH, sV},
    };
    for (const Case& k : cases) {
        Window* w = make({.col = 1, .row = 1, .width = 10, .height = 4, .frameStyle = k.style});
        EXPECT_EQ(chars(1, 1, 10), line(k.tl, k.h, 8, k.tr));
        EXPECT_EQ(chars(2, 1, 10), line(k.v, ' ', 8, k.v));
        EXPECT_EQ(chars(3, 1, 10), line(k.v, ' ', 8, k.v));
        EXPECT_EQ(chars(4, 1, 10), line(k.bl, k.h, 8, k.br));
        for (uint16_t r = 1; r <= 4; ++r) {
            bool ring = r == 1 || r == 4;
            std::string expect = ring ? rep(char(frameColour), 10)
                                      : std::string(1, char(frameColour)) + rep(char(normalColour), 8) +
                                            std::string(1, char(frameColour));
            EXPECT_EQ(attrs(r, 1, 10), expect) << "row " << r;
        }
        EXPECT_TRUE(blankOutside(1, 1, 10, 4));
        destroy(w);
        repaintAll();
    }
}

TEST_F(DrawingTest, AWindowTwoRowsHighHasOnlyItsTwoFrameLines) {
    make({.col = 3, .row = 2, .width = 6, .height = 2, .frameStyle = frameSingle});
    EXPECT_EQ(chars(2, 3, 8), line(sTL, sH, 4, sTR));
    EXPECT_EQ(chars(3, 3, 8), line(sBL, sH, 4, sBR));
    EXPECT_TRUE(blankOutside(3, 2, 6, 2));
}

TEST_F(DrawingTest, TitleIsCentredOnTheTopLine) {
    const char* title = " Tovik Find and Replace ";
    const std::string expect = rep(sH, 27) + title + rep(sH, 27);
    // Stored title, drawn by show...
    Window* stored = make({.width = 80, .height = 10, .frameStyle = frameSingle, .title = title});
    EXPECT_EQ(chars(1, 2, 79), expect);
    EXPECT_EQ(chars(1, 29, 52), title);
    EXPECT_EQ(attrs(1, 1, 80), rep(char(frameColour), 80));
    destroy(stored);
    repaintAll();
    // ...and the same text through showTitle.
    Window* plain = make({.width = 80, .height = 10, .frameStyle = frameSingle});
    EXPECT_EQ(chars(1, 2, 79), rep(sH, 78));
    plain->showTitle(title);
    EXPECT_EQ(chars(1, 1, 80), std::string(1, sTL) + expect + std::string(1, sTR));
}

TEST_F(DrawingTest, ShowTitleRedrawsTheWholeLineAndKeepsTheStoredTitle) {
    Window* w = make({.col = 1, .row = 1, .width = 30, .height = 5, .title = "Stored"});
    w->showTitle("A much longer title");
    EXPECT_EQ(chars(1, 1, 30),
              std::string(1, dTL) + rep(dH, 4) + "A much longer title" + rep(dH, 5) + std::string(1, dTR));
    // Fills the line from corner to corner, so the next one must redraw every column.
    w->showTitle("The widest title that fits 1");
    EXPECT_EQ(chars(1, 1, 30), std::string(1, dTL) + "The widest title that fits 1" + dTR);
    w->showTitle("Hi");
    EXPECT_EQ(chars(1, 1, 30), std::string(1, dTL) + rep(dH, 13) + "Hi" + rep(dH, 13) + std::string(1, dTR));
    w->showTitle("");
    EXPECT_EQ(chars(1, 1, 30), line(dTL, dH, 28, dTR));
    EXPECT_STREQ(w->title.text, "Stored");
    w->redraw();
    EXPECT_EQ(chars(1, 1, 30),
              std::string(1, dTL) + rep(dH, 11) + "Stored" + rep(dH, 11) + std::string(1, dTR));
}

TEST_F(DrawingTest, ShowTitleOnAFramelessWindowChangesNothing) {
    Window* w = make({.col = 4, .row = 4, .width = 20, .height = 5, .frameStyle = frameNone});
    auto before = snapshot();
    w->showTitle("Title");
    EXPECT_EQ(snapshot(), before);
}

TEST_F(DrawingTest, TitlesLongerThanTheRoomBetweenTheCornersAreCut) {
    // Width 12: ten columns between the corners.
    const char* texts[] = {"0123456789", "0123456789A", "0123456789AB", "0123456789ABCDEFGHIJ"};
    for (const char* text : texts) {
        Window* stored = make({.col = 1, .row = 1, .width = 12, .height = 4, .title = text});
        EXPECT_EQ(chars(1, 1, 12), std::string(1, dTL) + "0123456789" + std::string(1, dTR)) << text;
        destroy(stored);
        repaintAll();

        Window* shown =
            make({.col = 1, .row = 1, .width = 12, .height = 4, .frameStyle = frameSingle, .title = "x"});
        shown->showTitle(text);
        EXPECT_EQ(chars(1, 1, 12), std::string(1, sTL) + "0123456789" + std::string(1, sTR)) << text;
        destroy(shown);
        repaintAll();
    }
}

TEST_F(DrawingTest, AFramelessRingIsOwnedButShowsWhatLayBelow) {
    Window* older = make({.col = 1, .row = 1, .width = 20, .height = 8, .attr = 0x30});
    older->putString(2, 3, 0, "ABCDEFGHIJ");  // screen columns 2..11 of row 3
    Window* plain =
        make({.col = 5, .row = 3, .width = 8, .height = 4, .attr = 0x4F, .frameStyle = frameNone});
    EXPECT_EQ(ownerOf(5, 3), plain);
    // Top ring row: the older window's text, as the older window drew it.
    EXPECT_EQ(chars(3, 5, 12), "DEFGHIJ ");
    EXPECT_EQ(attrs(3, 5, 12), rep(char(0x30), 8));
    // Interior: the frameless window's own blanks.
    EXPECT_EQ(attrs(4, 6, 11), rep(char(0x4F), 6));
    // The older window can no longer reach the cells of the ring.
    older->putString(5, 3, 0, "zz");
    EXPECT_EQ(chars(3, 5, 6), "DE");
    EXPECT_EQ(cell(older, 5, 3).character, 'z');

    // Where nothing lay below, the ring keeps the blank of the screen clear.
    make({.col = 60, .row = 15, .width = 6, .height = 4, .frameStyle = frameNone});
    EXPECT_EQ(pc::fake::cellAt(60, 15), 0x0720);
    EXPECT_EQ(pc::fake::cellAt(65, 18), 0x0720);
    EXPECT_EQ(pc::fake::cellAt(61, 16), normalColour * 256 + ' ');
}

TEST_F(DrawingTest, TheNewerOfTwoWindowsCoversTheOlderUntilItIsHidden) {
    Window* a = make({.col = 1, .row = 1, .width = 20, .height = 8});
    Window* b = make({.col = 10, .row = 4, .width = 20, .height = 8, .frameStyle = frameSingle});
    EXPECT_EQ(pc::fake::charAt(10, 4), uint8_t(sTL));
    EXPECT_EQ(pc::fake::charAt(20, 5), ' ');  // a's right frame column lies under b
    // A write into the covered part stays in a's buffer; the uncovered part shows.
    a->putString(12, 5, 0, "XYZ");
    a->putString(2, 2, 0, "seen");
    EXPECT_EQ(chars(5, 12, 14), "   ");
    EXPECT_EQ(chars(2, 2, 5), "seen");
    EXPECT_EQ(cell(a, 13, 5).character, 'Y');

    b->hide();
    EXPECT_EQ(chars(5, 12, 14), "XYZ");
    EXPECT_EQ(pc::fake::charAt(20, 5), uint8_t(dV));
    EXPECT_EQ(pc::fake::charAt(1, 8), uint8_t(dBL));
    EXPECT_EQ(pc::fake::charAt(20, 8), uint8_t(dBR));
    EXPECT_TRUE(blankOutside(1, 1, 20, 8));
    EXPECT_EQ(ownerOf(12, 5), a);
    EXPECT_EQ(ownerOf(25, 10), nullptr);
    EXPECT_EQ(activeWindow(), b);  // hiding changes no stacking role

    b->show();
    EXPECT_EQ(chars(5, 12, 14), "   ");
    EXPECT_EQ(pc::fake::charAt(10, 4), uint8_t(sTL));
    EXPECT_EQ(ownerOf(12, 5), b);
}

TEST_F(DrawingTest, ThreeWindowsRepaintOldestFirst) {
    Window* a = make({.col = 1, .row = 1, .width = 30, .height = 10});
    Window* b = make({.col = 10, .row = 5, .width = 30, .height = 10, .frameStyle = frameSingle});
    Window* c = make({.col = 20, .row = 8, .width = 30, .height = 10});
    EXPECT_EQ(ownerOf(15, 7), b);  // a and b
    EXPECT_EQ(ownerOf(25, 9), c);  // all three
    EXPECT_EQ(ownerOf(5, 5), a);
    EXPECT_EQ(pc::fake::charAt(20, 8), uint8_t(dTL));

    // A write into the middle window where the newest covers it appears only
    // once the newest is hidden.
    b->putString(16, 5, 0, "mid");  // screen columns 25..27, row 9
    EXPECT_EQ(chars(9, 25, 27), "   ");
    c->moveCursor(5, 5);
    uint16_t col = cursorCol(), row = cursorRow();
    c->hide();
    EXPECT_EQ(chars(9, 25, 27), "mid");
    EXPECT_EQ(pc::fake::charAt(10, 5), uint8_t(sTL));
    // The active window is hidden: the repaint leaves the cursor alone.
    EXPECT_EQ(cursorCol(), col);
    EXPECT_EQ(cursorRow(), row);

    // Hiding the middle one uncovers the oldest, frame and content.
    a->putString(12, 6, 0, "old");  // columns 12..14 of row 6, under b
    c->show();
    b->hide();
    EXPECT_EQ(chars(6, 12, 14), "old");
    EXPECT_EQ(pc::fake::charAt(30, 5), uint8_t(dV));
    EXPECT_EQ(ownerOf(25, 9), c);
    EXPECT_EQ(ownerOf(12, 6), a);
    EXPECT_EQ(ownerOf(15, 12), nullptr);  // only the hidden window lay there
    // Shown again, the active window puts the cursor back on its own.
    EXPECT_EQ(cursorCol(), 20 + 5 - 1);
    EXPECT_EQ(cursorRow(), 8 + 5 - 1);
}

TEST_F(DrawingTest, WritesIntoAHiddenWindowShowWhenItIsShown) {
    Window* w = make({.col = 5, .row = 5, .width = 20, .height = 6, .title = "T"}, false);
    w->putString(2, 2, 0x4F, "buffered");
    w->putChar(3, 4, 0, '#');
    EXPECT_TRUE(blankOutside(1, 1, 0, 0));
    w->show();
    EXPECT_EQ(chars(6, 6, 13), "buffered");
    EXPECT_EQ(attrs(6, 6, 13), rep(char(0x4F), 8));
    EXPECT_EQ(pc::fake::charAt(7, 8), '#');
    EXPECT_EQ(pc::fake::charAt(14, 5), 'T');
    EXPECT_EQ(pc::fake::charAt(5, 5), uint8_t(dTL));
}

TEST_F(DrawingTest, RedrawInteriorDrawsEveryStoredCellAndPlacesTheCursor) {
    Window* w = make({.col = 10, .row = 5, .width = 8, .height = 4});
    w->putString(2, 2, 0x4F, "abcdef");
    w->putString(2, 3, 0, "ghijkl");
    w->moveCursor(4, 3);
    // From a cleared screen and a cursor elsewhere, everything below comes
    // from redrawInterior.
    Screen screen;
    screen.clearScreen();
    screen.setCursorPos(1, 1);
    w->redrawInterior();
    EXPECT_EQ(chars(6, 11, 16), "abcdef");
    EXPECT_EQ(attrs(6, 11, 16), rep(char(0x4F), 6));
    EXPECT_EQ(chars(7, 11, 16), "ghijkl");
    EXPECT_EQ(pc::fake::cellAt(10, 6), 0x0720);  // no frame
    EXPECT_EQ(cursorCol(), 13);
    EXPECT_EQ(cursorRow(), 7);
}

}  // namespace
}  // namespace window
