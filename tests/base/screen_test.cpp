/*
 * Runs Screen against a fake PC layer and checks what reaches video memory, the cursor and the
 * shared screenState. The first Screen constructed reads the video mode and font from the fake,
 * and later ones reuse that result until the last live Screen is destroyed, so a test sets the
 * fake's answers before it constructs. The fixture resets the fake for each test, and the table
 * tests that vary the mode reset it again for each row. Positions passed to Screen are 1-based,
 * while the fake reports the cursor 0-based.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/screen.h"
#include "pc/fake/fake.h"

namespace base {
namespace {

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc::fake::reset();
        // screenState outlives a test. With a count above zero, this test's first Screen would
        // skip the hardware query and keep an earlier test's mode.
        ASSERT_EQ(screenState.refCount, 0) << "a test left a Screen alive";
    }
};

struct ModeCase {
    uint8_t mode;
    uint16_t segment;
    uint8_t normal, highlight, alert;
};

TEST_F(ScreenTest, AttributesAndSegmentFollowTheMode) {
    const ModeCase cases[] = {
        {3, 0xB800, 0x17, 0x1B, 0x4F},
        {7, 0xB000, 0x07, 0x0F, 0x70},
        {2, 0xB800, 0x17, 0x1B, 0x4F},     // only mode 7 is monochrome
        {0x13, 0xB800, 0x17, 0x1B, 0x4F},  // a graphics mode counts as colour
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode));
        pc::fake::reset();
        pc::fake::setVideoMode(c.mode, 80);
        // The Screen of the previous row died at the end of its loop pass, so the count is back at
        // zero and this construction queries the mode just set.
        Screen screen;
        EXPECT_EQ(screenState.videoSegment, c.segment);
        EXPECT_EQ(attrNormal(), c.normal);
        EXPECT_EQ(attrHighlight(), c.highlight);
        EXPECT_EQ(attrAlert(), c.alert);
    }
}

TEST_F(ScreenTest, SizeFromModeAndFontQuery) {
    // clang-format off
    struct {
        uint8_t columns;
        // The highest row number counted from 0, so 49 gives 50 rows. Zero does not mean one row:
        // it falls back to 25.
        uint16_t fontDx;
        uint16_t rows;
    } const cases[] = {
        {80, 24, 25},
        {80, 49, 50},
        {80, 0, 25},  // adapter without the font service
        {40, 42, 43},
        {132, 59, 60},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "dx " << c.fontDx);
        pc::fake::reset();
        pc::fake::setVideoMode(3, c.columns);
        pc::fake::setFontInfo(c.fontDx);
        Screen screen;
        uint16_t columns = 0, rows = 0;
        screen.getSize(columns, rows);
        EXPECT_EQ(columns, c.columns);
        EXPECT_EQ(rows, c.rows);
    }
}

TEST_F(ScreenTest, OnlyTheFirstConstructionQueriesTheHardware) {
    pc::fake::setVideoMode(7, 80);
    {
        Screen first;
        // The fake now answers differently while first is still alive. second must keep mode 7
        // with 80 columns and 25 rows, and the new answers appear only once both are gone.
        pc::fake::setVideoMode(3, 40);
        pc::fake::setFontInfo(49);
        Screen second;
        EXPECT_EQ(pc::fake::videoModeQueries(), 1);
        EXPECT_EQ(screenState.refCount, 2);
        EXPECT_EQ(attrNormal(), 0x07);
        EXPECT_EQ(screenState.columns, 80);
        EXPECT_EQ(screenState.rows, 25);
    }
    EXPECT_EQ(screenState.refCount, 0);
    // Destroying the last one leaves the state; the next first construction asks again.
    EXPECT_EQ(attrNormal(), 0x07);
    Screen again;
    // The counter has run since SetUp, so 2 means one query for first, none for second and one for
    // again.
    EXPECT_EQ(pc::fake::videoModeQueries(), 2);
    EXPECT_EQ(attrNormal(), 0x17);
    EXPECT_EQ(screenState.columns, 40);
    EXPECT_EQ(screenState.rows, 50);
}

TEST_F(ScreenTest, PutCellStoresOneWordAtTheCellOffset) {
    Screen screen;
    // clang-format off
    struct {
        uint16_t column, row;
        // Offset is ((row - 1) * 80 + column - 1) * 2. For column 80, row 25 that is (1920 + 79) *
        // 2 = 3998, the last word of the page.
        size_t byteOffset;
    } const cases[] = {
        {1, 1, 0},
        {2, 1, 2},
        {80, 1, 158},
        {1, 2, 160},
        {80, 25, 3998},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.column << "," << c.row);
        screen.putCell(c.column, c.row, 0x41, 0x1B);
        // Reading single bytes pins the layout in memory: character first, attribute after it.
        // Read as one little-endian word, the same cell is 0x1B41.
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(pc::videoMemory());
        EXPECT_EQ(bytes[c.byteOffset], 0x41);
        EXPECT_EQ(bytes[c.byteOffset + 1], 0x1B);
        EXPECT_EQ(pc::fake::cellAt(c.column, c.row), 0x1B41);
    }
}

TEST_F(ScreenTest, PutCellOutsideTheScreenWritesNothing) {
    Screen screen;
    const uint16_t* page = pc::videoMemory();
    std::vector<uint16_t> before(page, page + 80 * 25);
    // Column and row need separate range checks. Column 81 of row 1 has the linear offset of
    // column 1 in row 2, so a check on the offset alone would let it overwrite that cell.
    const uint16_t outside[][2] = {{0, 1}, {81, 1}, {1, 0}, {1, 26}, {0, 0}, {65535, 65535}};
    for (const auto& position : outside) screen.putCell(position[0], position[1], 'X', 0x4F);
    EXPECT_EQ(std::vector<uint16_t>(page, page + 80 * 25), before);
}

TEST_F(ScreenTest, ClearScreenUsesBlanksIn07hInAColourMode) {
    Screen screen;
    // A page full of '#' in 4Fh makes a cell that clearScreen skips stand out.
    for (uint16_t row = 1; row <= 25; ++row) {
        for (uint16_t column = 1; column <= 80; ++column) screen.putCell(column, row, '#', 0x4F);
    }
    screen.clearScreen();
    for (uint16_t row = 1; row <= 25; ++row) {
        for (uint16_t column = 1; column <= 80; ++column) {
            // The high byte is attribute 07h and the low byte a space (20h). The attribute is
            // fixed at 07h and does not follow attrNormal, which is 17h in a colour mode.
            ASSERT_EQ(pc::fake::cellAt(column, row), 0x0720) << column << "," << row;
        }
    }
}

TEST_F(ScreenTest, HideTwiceRestoreOnceBringsBackTheShape) {
    Screen screen;
    screen.hideCursor();
    EXPECT_EQ(pc::fake::cursorShape(), pc::cursorShapeHidden);
    // Hiding again must not save the shape again: the saved value would then be the hidden shape,
    // and restoreCursor would leave the cursor invisible.
    screen.hideCursor();
    EXPECT_EQ(pc::fake::cursorShapeSets(), 1);
    screen.restoreCursor();
    EXPECT_EQ(pc::fake::cursorShape(), 0x0607);
    EXPECT_EQ(screenState.cursorHidden, 0);
    pc::setCursorShape(0x0D0E);  // someone else changes it: a second restore must not undo that
    screen.restoreCursor();
    EXPECT_EQ(pc::fake::cursorShape(), 0x0D0E);
    // The three sets are the first hide, the first restore and the direct call above. The second
    // restore adds none.
    EXPECT_EQ(pc::fake::cursorShapeSets(), 3);
}

TEST_F(ScreenTest, RestoreWithoutHideLeavesTheCursorAlone) {
    Screen screen;
    screen.restoreCursor();
    // Counting the sets also catches a restore that writes the same shape back, which the shape
    // alone would not show.
    EXPECT_EQ(pc::fake::cursorShapeSets(), 0);
    EXPECT_EQ(pc::fake::cursorShape(), 0x0607);
}

TEST_F(ScreenTest, SetCursorPosAsksForZeroBasedRowAndColumn) {
    Screen screen;
    // Column comes first here, then row; each is reduced by one on its way to the hardware.
    screen.setCursorPos(1, 13);
    EXPECT_EQ(pc::fake::cursorRow(), 12);
    EXPECT_EQ(pc::fake::cursorColumn(), 0);
    screen.setCursorPos(80, 25);
    EXPECT_EQ(pc::fake::cursorRow(), 24);
    EXPECT_EQ(pc::fake::cursorColumn(), 79);
}

TEST_F(ScreenTest, ModuleStepsOwnOneScreen) {
    pc::fake::setVideoMode(7, 80);
    // The module step holds one reference of its own, so the application's Screen joins as the
    // second user and causes no new query.
    screenModuleInit();
    EXPECT_EQ(screenState.refCount, 1);
    EXPECT_EQ(attrAlert(), 0x70);
    {
        Screen application;
        EXPECT_EQ(pc::fake::videoModeQueries(), 1);
    }
    EXPECT_EQ(screenState.refCount, 1);
    // Gives up the module's reference. Without this call the count would stay at 1 and SetUp of
    // the next test would fail.
    screenModuleFini();
    EXPECT_EQ(screenState.refCount, 0);
}

}  // namespace
}  // namespace base
