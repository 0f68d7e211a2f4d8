// Console key events to BIOS keystrokes. Pure: the event's fields are passed
// in, so the table is tested without a console.
#pragma once

#include <cstdint>
#include <optional>

#include "pc/codec/bios_keys.h"

namespace pc::console {

// The fields of a KEY_EVENT_RECORD that matter.
struct KeyEvent {
    bool keyDown;
    uint16_t virtualKey;
    uint16_t scanCode;
    char16_t character;     // UTF-16 unit, 0 for none
    uint32_t controlState;  // dwControlKeyState: SHIFT_PRESSED, LEFT_ALT_PRESSED...
};

// The BIOS keystroke of one key event; nothing for a release, a modifier
// alone, a key the BIOS has no code for, or a character code page 437
// lacks.
std::optional<pc::codec::BiosKey> biosKeyOf(const KeyEvent& event);

// The shift-flag bits 0..6 for a control-key state: Shift as the left Shift
// (the console does not tell which), Ctrl, Alt, Scroll, Num and Caps Lock.
uint8_t shiftFlagBits(uint32_t controlState);

}  // namespace pc::console
