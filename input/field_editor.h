// The line field editor.
#pragma once

#include <cstdint>

namespace window {
class Window;
}

namespace input {

// Edits `text` in the field at window column, row with display width W and
// maximum length M (1 <= W <= M <= textLimit); returns the key that ended the edit.
// The caller's text is written only when that key is not Esc.
int16_t editField(window::Window& window, char* text, uint16_t column, uint16_t row, const char* allowedSet,
                  uint16_t displayWidth, uint16_t maxLength);

}  // namespace input
