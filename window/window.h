// Framed, overlapping text windows. Overlap is resolved by the owner map: a
// window writes a screen cell only where it is that cell's owner.
#pragma once

#include <cstdint>

#include "base/container.h"
#include "base/string_object.h"

namespace window {

// One cell of a window's own buffer: attribute first, then character (the
// reverse of video memory).
struct Cell {
    uint8_t attr;
    uint8_t character;
};

enum : uint16_t { frameNone = 0, frameSingle = 1, frameDouble = 2 };

class Window {
public:
    uint16_t row;
    uint16_t col;
    uint16_t height;
    uint16_t width;
    uint16_t cursorRow;
    uint16_t cursorCol;
    uint16_t centredLength;
    uint8_t promptKey;
    uint8_t attr;
    uint8_t frameAttr;
    uint16_t frameStyle;
    base::String title;
    uint16_t wrap;
    uint16_t hidden;
    Cell* cells;

    // Created hidden; `show` makes it visible.
    Window(uint16_t col, uint16_t row, uint16_t width, uint16_t height, uint8_t attr, uint8_t frameAttr,
           uint16_t frameStyle, const base::String& title, uint16_t wrap);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Registry and owner map.
    void claimCells();
    void drawCell(uint16_t c, uint16_t r, uint8_t attribute, uint8_t character);
    void moveCursor(uint16_t c, uint16_t r);

    // Drawing and repaint.
    void drawFrame();
    void showTitle(const char* text);
    void redrawInterior();
    void redraw();
    void hide();
    void show();

    // Writing text. Column or row 0: the window's cursor; attribute 0: `attr`.
    void putChar(uint16_t column, uint16_t row, uint8_t attribute, uint8_t character);
    void putString(uint16_t column, uint16_t row, uint8_t attribute, const char* text);
    void clearRun(uint16_t column, uint16_t row, uint16_t count);
    void putCentred(const char* text, uint16_t row);
    void putHotText(uint16_t column, uint16_t row, const char* text);
    void putSlice(uint16_t column, uint16_t row, uint16_t start, uint16_t fieldWidth, const char* text,
                  uint8_t attribute);
};

// The centring rule: a text of length n starts at (width - n) / 2 + 1,
// in 16-bit unsigned arithmetic.
uint16_t centreColumn(uint16_t width, uint16_t length);

// Repaints the whole screen from every visible window, oldest first.
void repaintAll();

// Every live window, newest at the head.
extern base::IterableList* windowList;
// The newest live window, or null (only a window's constructor and
// destructor change it), in its two roles: the only window whose cursor
// moves, and the window the message box writes to.
Window* activeWindow();
Window* topWindow();

// Called when the owner map or a cell buffer cannot be allocated.
extern void (*windowErrorHandler)();
void windowAllocFailure();

// The owner of a screen cell (1-based column and row), or null. For tests and
// for code that must know who shows a cell.
Window* ownerOf(uint16_t column, uint16_t row);

// Module start and end: the window list.
void windowModuleInit();
void windowModuleFini();

}  // namespace window
