// Frames, titles, interior redraw and the repaint of every window.
#include <cstring>

#include "base/screen.h"
#include "window/owner_map.h"
#include "window/window.h"

namespace window {

namespace {

struct FrameChars {
    uint8_t topLeft, topRight, bottomLeft, bottomRight, horizontal, vertical;
};

// Code page 437 box drawing.
constexpr FrameChars singleFrame{0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3};
constexpr FrameChars doubleFrame{0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA};

// Room for a title between the two top corners.
uint32_t titleRoom(const Window& w) { return w.width >= 2 ? w.width - 2u : 0u; }

// Where a title of this length starts, and how much of it fits. A text too
// long for the room between the corners is cut to it, so the corners stay.
void placeTitle(const Window& w, uint32_t length, uint32_t& start, uint32_t& shown) {
    uint32_t room = titleRoom(w);
    if (length > room) {
        start = 2;
        shown = room;
    } else {
        start = centreColumn(w.width, uint16_t(length));
        shown = length;
    }
}

}  // namespace

uint16_t centreColumn(uint16_t width, uint16_t length) { return uint16_t(uint16_t(width - length) / 2 + 1); }

void Window::drawFrame() {
    if (hidden) return;
    if (frameStyle == frameSingle || frameStyle == frameDouble) {
        const FrameChars& f = frameStyle == frameSingle ? singleFrame : doubleFrame;
        drawCell(1, 1, frameAttr, f.topLeft);
        drawCell(1, height, frameAttr, f.bottomLeft);
        drawCell(width, height, frameAttr, f.bottomRight);
        drawCell(width, 1, frameAttr, f.topRight);
        // The top line leaves out the title's columns, so a repaint stores
        // each cell of the window once.
        uint32_t start = 0, shown = 0;
        if (title.length != 0) placeTitle(*this, title.length, start, shown);
        for (uint32_t c = 2; c + 1 <= width; ++c) {
            if (c < start || c >= start + shown) drawCell(uint16_t(c), 1, frameAttr, f.horizontal);
            drawCell(uint16_t(c), height, frameAttr, f.horizontal);
        }
        for (uint32_t i = 0; i < shown && start + i < width; ++i)
            drawCell(uint16_t(start + i), 1, frameAttr, uint8_t(title.charAt(uint16_t(i))));
        for (uint32_t r = 2; r + 1 <= height; ++r) {
            drawCell(1, uint16_t(r), frameAttr, f.vertical);
            drawCell(width, uint16_t(r), frameAttr, f.vertical);
        }
    }
    moveCursor(cursorCol, cursorRow);
}

void Window::showTitle(const char* text) {
    if (frameStyle == frameNone) return;
    uint8_t line = frameStyle == frameSingle ? singleFrame.horizontal : doubleFrame.horizontal;
    uint32_t length = text ? std::strlen(text) : 0;
    if (length == 0) {
        for (uint32_t c = 2; c + 1 <= width; ++c) drawCell(uint16_t(c), 1, frameAttr, line);
        return;
    }
    uint32_t start, shown;
    placeTitle(*this, length, start, shown);
    for (uint32_t c = 2; c < start && c + 1 <= width; ++c) drawCell(uint16_t(c), 1, frameAttr, line);
    for (uint32_t c = start; c < width; ++c) {
        uint32_t i = c - start;
        uint8_t ch = i < shown ? uint8_t(text[i]) : line;
        drawCell(uint16_t(c), 1, frameAttr, ch);
    }
}

void Window::redrawInterior() {
    if (hidden) return;
    if (cells) {
        for (uint32_t r = 2; r + 1 <= height; ++r)
            for (uint32_t c = 2; c + 1 <= width; ++c) {
                const Cell& cell = cells[(r - 1) * width + (c - 1)];
                drawCell(uint16_t(c), uint16_t(r), cell.attr, cell.character);
            }
    }
    moveCursor(cursorCol, cursorRow);
}

void Window::redraw() {
    if (hidden) return;
    drawFrame();
    redrawInterior();
    moveCursor(cursorCol, cursorRow);
}

void repaintAll() {
    base::Screen screen;
    screen.clearScreen();
    clearOwnerMap();
    if (!windowList) return;
    // Oldest first, so each newer window claims and paints over the older.
    windowList->toLast();
    while (Window* w = static_cast<Window*>(windowList->currentItem())) {
        w->claimCells();
        w->redraw();
        windowList->step();
    }
}

void Window::hide() {
    hidden = 1;
    repaintAll();
}

void Window::show() {
    hidden = 0;
    repaintAll();
}

}  // namespace window
