/*
 * Draws character cells straight into video memory and keeps the cursor state for the whole
 * program. Every Screen object shares the one screenState: the first to be built reads the video
 * mode, size and colours, later ones only raise the count. Columns and rows count from 1 for
 * callers and are turned into 0-based positions here.
 */
#include "base/screen.h"

#include <optional>

#include "pc/pc.h"

namespace base {

ScreenState screenState;

namespace {

constexpr uint8_t monochromeMode = 7;

// The screen module's own Screen, alive from its start step to its end step.
std::optional<Screen> moduleScreen;

bool onScreen(uint16_t column, uint16_t row) {
    return column >= 1 && column <= screenState.columns && row >= 1 && row <= screenState.rows;
}

}  // namespace

Screen::Screen() {
    if (++screenState.refCount != 1) return;
    pc::VideoMode video = pc::getVideoMode();
    if (video.mode == monochromeMode) {
        screenState.videoSegment = pc::monoSegment;
        screenState.attrNormal = 0x07;
        screenState.attrHighlight = 0x0F;
        screenState.attrAlert = 0x70;
    } else {
        screenState.videoSegment = pc::colourSegment;
        screenState.attrNormal = 0x17;
        screenState.attrHighlight = 0x1B;
        screenState.attrAlert = 0x4F;
    }
    screenState.columns = video.columns;
    // DL holds rows - 1; an adapter without the font service leaves DX at 0.
    // DH is not part of the answer, so it cannot stretch the screen past
    // the video memory.
    uint16_t font = pc::getFontInfo();
    // A result with low byte 24 gives 25 rows; low byte 49 gives 50.
    screenState.rows = font == 0 ? 25 : static_cast<uint16_t>((font & 0xFF) + 1);
    screenState.cursorHidden = 0;
}

Screen::~Screen() {
    if (screenState.refCount > 0) --screenState.refCount;
}

void Screen::putCell(uint16_t column, uint16_t row, uint8_t character, uint8_t attribute) {
    if (!onScreen(column, row)) return;
    uint16_t* page = pc::videoMemory();
    // With 80 columns, column 3 of row 2 is cell 1 * 80 + 2 = 82.
    size_t cell = static_cast<size_t>(row - 1) * screenState.columns + (column - 1);
    // The attribute takes the high byte: 0x17 with character 0x41 makes 0x1741.
    page[cell] = static_cast<uint16_t>(attribute << 8 | character);
}

void Screen::getSize(uint16_t& columns, uint16_t& rows) {
    columns = screenState.columns;
    rows = screenState.rows;
}

void Screen::hideCursor() {
    // Hiding twice would save the hidden shape as the one to restore, so a second call does
    // nothing.
    if (screenState.cursorHidden) return;
    screenState.savedCursorShape = pc::getCursorShape();
    pc::setCursorShape(pc::cursorShapeHidden);
    screenState.cursorHidden = 1;
}

void Screen::restoreCursor() {
    if (!screenState.cursorHidden) return;
    pc::setCursorShape(screenState.savedCursorShape);
    screenState.cursorHidden = 0;
}

void Screen::setCursorPos(uint16_t column, uint16_t row) {
    pc::setCursorPosition(static_cast<uint8_t>(row - 1), static_cast<uint8_t>(column - 1));
}

void Screen::clearScreen() {
    for (uint16_t row = 1; row <= screenState.rows; ++row) {
        for (uint16_t column = 1; column <= screenState.columns; ++column) {
            putCell(column, row, 0x20, 0x07);
        }
    }
}

void screenModuleInit() {
    // Holding this Screen from start to end keeps refCount above zero, so other Screens do not
    // read the video mode again.
    if (!moduleScreen) moduleScreen.emplace();
}

void screenModuleFini() { moduleScreen.reset(); }

}  // namespace base
