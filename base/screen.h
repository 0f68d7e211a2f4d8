// Text screen access: the only code that writes the display.
#pragma once

#include <cstdint>

namespace base {

// The one screen state every Screen object shares.
struct ScreenState {
    uint16_t columns;
    uint16_t rows;
    uint16_t videoSegment;  // where a PC's page is for this mode; the model has one page for both
    uint8_t attrNormal;
    uint8_t attrHighlight;
    uint8_t attrAlert;
    uint16_t savedCursorShape;
    uint16_t cursorHidden;
    uint16_t refCount;
};

extern ScreenState screenState;

// Readable by every module once the screen module has been initialised.
inline uint8_t attrNormal() { return screenState.attrNormal; }
inline uint8_t attrHighlight() { return screenState.attrHighlight; }
inline uint8_t attrAlert() { return screenState.attrAlert; }

class Screen {
public:
    Screen();   // the first construction (count 0 -> 1) queries the hardware
    ~Screen();  // only counts down
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    void putCell(uint16_t column, uint16_t row, uint8_t character, uint8_t attribute);
    void getSize(uint16_t& columns, uint16_t& rows);
    void hideCursor();
    void restoreCursor();
    void setCursorPos(uint16_t column, uint16_t row);
    void clearScreen();
};

// Module start and end: the screen module's own Screen.
void screenModuleInit();
void screenModuleFini();

}  // namespace base
