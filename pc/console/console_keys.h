// Console key events to BIOS keystrokes. Pure: the event's fields are passed
// in, so the table is tested without a console.
#pragma once

#include <cstdint>
#include <optional>

#include "pc/codec/bios_keys.h"

namespace pc::console {

// dwControlKeyState's bits.
enum : uint32_t {
    rightAltPressed = 0x0001,
    leftAltPressed = 0x0002,
    rightCtrlPressed = 0x0004,
    leftCtrlPressed = 0x0008,
    shiftPressed = 0x0010,
    numLockOn = 0x0020,
    scrollLockOn = 0x0040,
    capsLockOn = 0x0080,
    enhancedKey = 0x0100,
};

// The fields of a KEY_EVENT_RECORD that matter.
struct KeyEvent {
    bool keyDown;
    uint16_t virtualKey;
    uint16_t scanCode;
    char16_t character;  // UTF-16 unit, 0 for none
    uint32_t controlState;
};

// The BIOS keystroke of one key event; nothing for a release, a modifier
// alone, a key the BIOS has no code for, or a character code page 437
// lacks.
std::optional<pc::codec::BiosKey> biosKeyOf(const KeyEvent& event);

// The shift-flag bits 0..6 for a control-key state: Shift as the left Shift
// (the console does not tell which), Ctrl, Alt, Scroll, Num and Caps Lock.
uint8_t shiftFlagBits(uint32_t controlState);

}  // namespace pc::console
