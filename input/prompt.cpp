#include "input/prompt.h"

#include <cstring>

#include "base/screen.h"
#include "input/keyboard.h"
#include "pc/pc.h"
#include "window/window.h"

namespace input {

uint8_t promptLine(window::Window& window, const char* message, uint16_t beep, uint16_t wait) {
    // A window too small to have an interior row has no prompt line; the
    // message is then not shown rather than written over its frame.
    bool hasLine = window.width >= 3 && window.height >= 3;
    uint16_t r = static_cast<uint16_t>(window.height - 1);
    uint16_t interior = hasLine ? static_cast<uint16_t>(window.width - 2) : 0;
    if (hasLine) window.clearRun(2, r, interior);

    size_t n = std::strlen(message);
    uint16_t start = static_cast<uint16_t>(static_cast<uint16_t>(window.width - n) / 2);
    // A message the formula would put on the frame (or, too long, beyond the
    // window) is cut to the interior: from column 2 to the last interior column.
    char cut[textBufferSize];
    const char* text = message;
    uint16_t shown = static_cast<uint16_t>(n);
    if (start < 2 || n > interior) {
        start = 2;
        size_t count = n < interior ? n : interior;
        if (count > sizeof cut - 1) count = sizeof cut - 1;
        std::memcpy(cut, message, count);
        cut[count] = 0;
        text = cut;
        shown = static_cast<uint16_t>(count);
    }

    if (beep != 0) {
        tone(1000, 6);
        delay(3, 0);
        tone(1000, 6);
    }

    if (hasLine && shown > 0) window.putString(start, r, base::attrAlert(), text);

    if (wait == 1) {
        window.promptKey = pc::readCharNoEcho();
    } else {
        delay(175, 0);
    }

    if (hasLine) window.clearRun(start, r, shown);
    return window.promptKey;
}

uint8_t messageBox(const char* message, uint16_t beep, uint16_t wait) {
    // No window to show it in: nothing is shown, and nothing is waited for.
    window::Window* top = window::topWindow();
    if (!top) return 0;
    return promptLine(*top, message, beep, wait);
}

}  // namespace input
