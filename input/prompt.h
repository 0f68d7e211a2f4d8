// The prompt line and message box.
#pragma once

#include <cstdint>

namespace window {
class Window;
}

namespace input {

// Blanks the window's prompt line (row height - 1), beeps twice when asked,
// shows the message centred in attrAlert, pauses 1.75 s (or waits for a key
// when wait is 1), then blanks the message. Returns the window's promptKey.
uint8_t promptLine(window::Window& window, const char* message, uint16_t beep, uint16_t wait);
// promptLine on topWindow.
uint8_t messageBox(const char* message, uint16_t beep, uint16_t wait);

}  // namespace input
