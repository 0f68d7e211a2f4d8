// Window records, the list order, the owner map and the window cursor.
#include <new>

#include "base/allocation.h"
#include "tests/window/window_fixture.h"
#include "window/owner_map.h"

namespace window {
namespace {

using RegistryTest = WindowTest;

TEST_F(RegistryTest, NewWindowIsHiddenWithItsStartingFields) {
    Window* w = make({.col = 5,
                      .row = 3,
                      .width = 20,
                      .height = 6,
                      .attr = 0x30,
                      .frameAttr = frameColour,
                      .frameStyle = frameSingle,
                      .title = "Title",
                      .wrap = 1},
                     false);
    EXPECT_EQ(w->col, 5);
    EXPECT_EQ(w->row, 3);
    EXPECT_EQ(w->width, 20);
    EXPECT_EQ(w->height, 6);
    EXPECT_EQ(w->cursorCol, 2);
    EXPECT_EQ(w->cursorRow, 2);
    EXPECT_EQ(w->hidden, 1);
    EXPECT_EQ(w->wrap, 1);
    EXPECT_EQ(w->centredLength, 0);
    EXPECT_EQ(w->promptKey, 0);
    EXPECT_STREQ(w->title.text, "Title");
    EXPECT_EQ(activeWindow(), w);
    EXPECT_EQ(topWindow(), w);
    // Interior blank in the window's attribute, nothing on the screen, no cell owned.
    for (uint16_t r = 2; r <= 5; ++r)
        for (uint16_t c = 2; c <= 19; ++c) {
            EXPECT_EQ(cell(w, c, r).character, ' ');
            EXPECT_EQ(cell(w, c, r).attr, 0x30);
        }
    EXPECT_TRUE(blankOutside(1, 1, 0, 0));
    EXPECT_EQ(ownerOf(5, 3), nullptr);
    EXPECT_EQ(ownerOf(24, 8), nullptr);

    Window* plain = make({.frameStyle = frameNone, .title = "dropped"}, false);
    EXPECT_EQ(plain->title.length, 0);
    EXPECT_EQ(activeWindow(), plain);
}

TEST_F(RegistryTest, OriginOffTheScreenPlacesTheWindowAtTheTopLeft) {
    struct Case {
        uint16_t col, row, expectCol, expectRow;
    };
    const Case cases[] = {
        {5, 30, 1, 1}, {81, 2, 1, 1}, {81, 26, 1, 1}, {80, 25, 80, 25}, {7, 26, 1, 1},
    };
    for (const Case& k : cases) {
        Window* w = make({.col = k.col, .row = k.row, .width = 30, .height = 40}, false);
        EXPECT_EQ(w->col, k.expectCol) << k.col << "," << k.row;
        EXPECT_EQ(w->row, k.expectRow) << k.col << "," << k.row;
        EXPECT_EQ(w->width, 30);
        EXPECT_EQ(w->height, 40);
    }
}

TEST_F(RegistryTest, CellsBeyondTheScreenEdgesAreNeitherClaimedNorDrawn) {
    Window* w = make({.col = 75, .row = 22, .width = 10, .height = 6, .frameStyle = frameSingle});
    EXPECT_EQ(ownerOf(75, 22), w);
    EXPECT_EQ(ownerOf(80, 25), w);
    EXPECT_EQ(chars(22, 75, 80), std::string(1, sTL) + rep(sH, 5));
    EXPECT_EQ(chars(25, 75, 80), std::string(1, sV) + rep(' ', 5));
    // The rest of the window lies off the screen: nothing wraps into the
    // following rows or the left edge.
    EXPECT_TRUE(blankOutside(75, 22, 6, 4));

    w->putString(8, 2, 0, "XY");  // screen columns 82, 83
    EXPECT_EQ(cell(w, 8, 2).character, 'X');
    EXPECT_EQ(cell(w, 9, 2).character, 'Y');
    EXPECT_TRUE(blankOutside(75, 22, 6, 4));

    // A window as large as the screen but two rows down owns rows 3..25 only.
    Window* whole = make({.width = 80, .height = 25});
    Window* lower = make({.col = 1, .row = 3, .width = 80, .height = 25});
    EXPECT_EQ(ownerOf(1, 1), whole);
    EXPECT_EQ(ownerOf(80, 2), whole);
    EXPECT_EQ(ownerOf(1, 3), lower);
    EXPECT_EQ(ownerOf(80, 25), lower);
}

TEST_F(RegistryTest, TheOwnerMapTakesTheScreenSizeAtTheFirstWindow) {
    // Restart both modules on a 40-column, 50-row screen.
    windowModuleFini();
    screenModuleFini();
    pc::fake::reset();
    pc::fake::setVideoMode(1, 40);
    pc::fake::setFontInfo(49);
    screenModuleInit();
    windowModuleInit();

    Window* moved = make({.col = 41, .row = 45, .width = 5, .height = 3}, false);
    EXPECT_EQ(moved->col, 1);
    EXPECT_EQ(moved->row, 1);
    Window* low = make({.col = 31, .row = 45, .width = 10, .height = 6});
    EXPECT_EQ(low->row, 45);
    EXPECT_EQ(ownerOf(40, 50), low);
    EXPECT_EQ(ownerOf(41, 50), nullptr);
    EXPECT_EQ(pc::fake::charAt(40, 50), uint8_t(dBR));
    low->moveCursor(9, 6);  // screen column 39, row 50
    EXPECT_EQ(cursorCol(), 39);
    EXPECT_EQ(cursorRow(), 50);
    low->moveCursor(9, 7);  // screen row 51
    EXPECT_EQ(low->cursorRow, 6);
}

TEST_F(RegistryTest, DestructionHandsActiveAndTopToTheNewestRemaining) {
    Window* a = make({}, false);
    Window* b = make({}, false);
    Window* c = make({}, false);
    EXPECT_EQ(windowList->count, 3u);
    destroy(c);
    EXPECT_EQ(activeWindow(), b);
    EXPECT_EQ(topWindow(), b);
    destroy(a);  // not the newest: the newest stays active
    EXPECT_EQ(activeWindow(), b);
    EXPECT_EQ(topWindow(), b);
    destroy(b);
    EXPECT_EQ(activeWindow(), nullptr);
    EXPECT_EQ(topWindow(), nullptr);
    EXPECT_EQ(windowList->count, 0u);
}

TEST_F(RegistryTest, ADestroyedWindowsCellsAreNeverTakenForAWindowAtTheSameAddress) {
    Window* under = make({.col = 1, .row = 1, .width = 30, .height = 10});
    alignas(Window) unsigned char storage[sizeof(Window)];
    Window* first = new (storage) Window(5, 3, 10, 5, normalColour, frameColour, frameSingle, String(""), 0);
    first->show();
    EXPECT_EQ(ownerOf(5, 3), first);
    first->~Window();
    EXPECT_EQ(activeWindow(), under);
    // Its entries are gone at once; the older window keeps the cells it still had.
    for (uint16_t r = 3; r <= 7; ++r)
        for (uint16_t c = 5; c <= 14; ++c) EXPECT_EQ(ownerOf(c, r), nullptr) << c << "," << r;
    EXPECT_EQ(ownerOf(15, 3), under);
    EXPECT_EQ(ownerOf(1, 1), under);

    // A new, hidden window at the same address must not draw into them.
    auto before = snapshot();
    Window* second = new (storage) Window(5, 3, 10, 5, normalColour, frameColour, frameSingle, String(""), 0);
    ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(storage));
    second->putString(2, 2, 0x4F, "stale");
    second->putChar(3, 3, 0x4F, '!');
    EXPECT_EQ(snapshot(), before);
    second->~Window();
}

TEST_F(RegistryTest, MoveCursorAcceptsOnlyPositionsTheRulesAllow) {
    // Window at screen column 10, row 5: 12 wide, 6 high.
    Window* w = make({.col = 10, .row = 5, .width = 12, .height = 6});
    struct Case {
        uint16_t c, r;
        bool accepted;
    };
    const Case cases[] = {
        {3, 3, true},    // interior
        {11, 4, true},   // last interior column
        {12, 2, false},  // right frame column
        {2, 6, true},    // bottom frame row
        {2, 7, false},   // below the window
        {1, 1, true},    // the top-left corner is not refused
        {0, 3, false},   // a 0 would put the cursor before the window
        {3, 0, false},
    };
    for (const Case& k : cases) {
        w->moveCursor(4, 4);
        w->moveCursor(k.c, k.r);
        uint16_t c = k.accepted ? k.c : 4, r = k.accepted ? k.r : 4;
        EXPECT_EQ(w->cursorCol, c) << k.c << "," << k.r;
        EXPECT_EQ(w->cursorRow, r) << k.c << "," << k.r;
        EXPECT_EQ(cursorCol(), 10 + c - 1) << k.c << "," << k.r;
        EXPECT_EQ(cursorRow(), 5 + r - 1) << k.c << "," << k.r;
    }

    // Only the active window moves its cursor.
    Window* newer = make({.col = 40, .row = 10, .width = 10, .height = 5});
    newer->moveCursor(3, 3);
    int sets = pc::fake::cursorPositionSets();
    w->moveCursor(5, 5);
    EXPECT_EQ(w->cursorCol, 4);
    EXPECT_EQ(w->cursorRow, 4);
    EXPECT_EQ(pc::fake::cursorPositionSets(), sets);
    EXPECT_EQ(cursorCol(), 42);
    EXPECT_EQ(cursorRow(), 12);
}

TEST_F(RegistryTest, MoveCursorNeverLeavesTheScreenOrEntersItsLastColumn) {
    struct Case {
        uint16_t col, row, c, r;
        bool accepted;
    };
    // clang-format off
    const Case cases[] = {
        {70, 3, 10, 2, true},   // screen column 79
        {71, 3, 10, 2, false},  // screen column 80, though inside the window
        {71, 3, 9, 2, true},
        {10, 24, 2, 2, true},   // screen row 25
        {10, 24, 2, 3, false},  // screen row 26
    };
    // clang-format on
    for (const Case& k : cases) {
        Window* w = make({.col = k.col, .row = k.row, .width = 12, .height = 6});
        int sets = pc::fake::cursorPositionSets();
        w->moveCursor(k.c, k.r);
        EXPECT_EQ(pc::fake::cursorPositionSets() - sets, k.accepted ? 1 : 0) << k.col << "," << k.c;
        EXPECT_EQ(w->cursorCol, k.accepted ? k.c : 2) << k.col << "," << k.c;
        EXPECT_EQ(w->cursorRow, k.accepted ? k.r : 2) << k.col << "," << k.c;
        if (k.accepted) {
            EXPECT_EQ(cursorCol(), k.col + k.c - 1);
            EXPECT_EQ(cursorRow(), k.row + k.r - 1);
        }
        destroy(w);
    }
}

// Refuses the next request of one exact size and passes every other one on.
size_t refusedSize = 0;
void* refuseOneSize(size_t size) {
    if (size == refusedSize) {
        refusedSize = 0;
        return nullptr;
    }
    return base::allocate(size);
}

class AllocationFailureTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        windowAllocate = refuseOneSize;
    }
    void TearDown() override {
        WindowTest::TearDown();
        windowAllocate = base::allocate;
        refusedSize = 0;
    }
};

TEST_F(AllocationFailureTest, DefaultHandlerReportsAndReturns) {
    windowAllocFailure();
    EXPECT_EQ(pc::fake::console(), "\aWindow Error: allocation failure\n\n");
}

TEST_F(AllocationFailureTest, WithoutAnOwnerMapNothingIsDrawnAndTheNextWindowTriesAgain) {
    refusedSize = 80 * 25 * sizeof(Window*);
    Window* w = make({.col = 3, .row = 2, .width = 12, .height = 5, .title = "T"});
    EXPECT_EQ(pc::fake::console(), "\aWindow Error: allocation failure\n\n");
    EXPECT_EQ(refusedSize, 0u);
    w->putString(2, 2, 0, "kept");
    w->redraw();
    EXPECT_TRUE(blankOutside(1, 1, 0, 0));
    EXPECT_EQ(ownerOf(3, 2), nullptr);
    EXPECT_EQ(cell(w, 2, 2).character, 'k');  // the buffer still takes the text

    Window* next = make({.col = 30, .row = 10, .width = 10, .height = 4});
    EXPECT_EQ(ownerOf(30, 10), next);
    EXPECT_EQ(pc::fake::charAt(30, 10), uint8_t(dTL));
    // The first window is listed and repainted like any other now.
    EXPECT_EQ(pc::fake::charAt(3, 2), uint8_t(dTL));
    EXPECT_EQ(chars(3, 4, 7), "kept");
}

TEST_F(AllocationFailureTest, AWindowWithoutCellsShowsAndStoresNothing) {
    Window* under = make({.col = 1, .row = 1, .width = 30, .height = 10});
    under->putString(2, 4, 0, "underneath text");
    refusedSize = 12 * 5 * sizeof(Cell);
    Window* w = make({.col = 3, .row = 2, .width = 12, .height = 5, .title = "T"}, false);
    EXPECT_EQ(pc::fake::console(), "\aWindow Error: allocation failure\n\n");
    EXPECT_EQ(w->cells, nullptr);
    EXPECT_EQ(activeWindow(), w);

    w->show();
    // The window beneath shows through whole: the broken one claims nothing.
    EXPECT_EQ(chars(4, 2, 16), "underneath text");
    EXPECT_EQ(ownerOf(3, 2), under);
    auto before = snapshot();
    w->putChar(2, 2, 0, 'x');
    w->putString(0, 0, 0, "text");
    w->clearRun(2, 3, 5);
    w->putCentred("centred", 3);
    w->putHotText(2, 2, "~hot");
    w->putSlice(2, 2, 0, 5, "slice", 0);
    w->showTitle("new title");
    w->redraw();
    EXPECT_EQ(snapshot(), before);
}

}  // namespace
}  // namespace window
