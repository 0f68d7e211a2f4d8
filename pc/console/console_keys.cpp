#include "pc/console/console_keys.h"

#include <windows.h>

namespace pc::console {

namespace {

using pc::codec::BiosKey;
using pc::codec::NamedKey;

// The keys whose pair comes from what they are, not from their character.
// The grey keys and the keypad's give the same pairs here (the BIOS's
// classic service), so the enhanced flag is never needed: wine leaves it
// off for the navigation keys.
std::optional<NamedKey> namedOf(uint16_t virtualKey) {
    switch (virtualKey) {
    case VK_BACK: return NamedKey::backspace;
    case VK_TAB: return NamedKey::tab;
    case VK_CLEAR: return NamedKey::center;
    case VK_RETURN: return NamedKey::enter;
    // Wine gives Esc no character.
    case VK_ESCAPE: return NamedKey::escape;
    case VK_PRIOR: return NamedKey::pageUp;
    case VK_NEXT: return NamedKey::pageDown;
    case VK_END: return NamedKey::end;
    case VK_HOME: return NamedKey::home;
    case VK_LEFT: return NamedKey::left;
    case VK_UP: return NamedKey::up;
    case VK_RIGHT: return NamedKey::right;
    case VK_DOWN: return NamedKey::down;
    case VK_INSERT: return NamedKey::insert;
    case VK_DELETE: return NamedKey::del;
    default: break;
    }
    if (virtualKey >= VK_F1 && virtualKey <= VK_F12) return pc::codec::functionKey(virtualKey - VK_F1);
    return std::nullopt;
}

bool modifierAlone(uint16_t virtualKey) {
    switch (virtualKey) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_PAUSE:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL: return true;
    default: break;
    }
    return (virtualKey >= VK_LWIN && virtualKey <= VK_APPS) ||
           (virtualKey >= VK_LSHIFT && virtualKey <= VK_RMENU);
}

unsigned modifiersOf(uint32_t state) {
    unsigned mods = 0;
    if (state & SHIFT_PRESSED) mods |= pc::codec::modShift;
    if (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) mods |= pc::codec::modCtrl;
    if (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) mods |= pc::codec::modAlt;
    return mods;
}

// A typed character with the key's own scan code (the layout's, which the
// BIOS gives too); the US layout's where the console gives none.
std::optional<BiosKey> typed(char16_t character, uint16_t scanCode) {
    if (character < 0x80) {
        BiosKey key = pc::codec::plainByte(static_cast<uint8_t>(character));
        if (scanCode != 0 && scanCode < 0x80) key.scanCode = static_cast<uint8_t>(scanCode);
        return key;
    }
    std::optional<BiosKey> key = pc::codec::typedCharacter(character);
    if (key && scanCode < 0x80) key->scanCode = static_cast<uint8_t>(scanCode);
    return key;
}

}  // namespace

std::optional<BiosKey> biosKeyOf(const KeyEvent& event) {
    const char16_t c = event.character;
    if (!event.keyDown) {
        // A character made with Alt and the keypad digits comes with the
        // release of Alt.
        if (event.virtualKey == VK_MENU && c != 0) return typed(c, 0);
        return std::nullopt;
    }
    unsigned mods = modifiersOf(event.controlState);
    // AltGr (right Alt, reported with left Ctrl) makes characters: they are
    // typed as they are.
    const bool altGr = (event.controlState & RIGHT_ALT_PRESSED) && (event.controlState & LEFT_CTRL_PRESSED);
    if (std::optional<NamedKey> named = namedOf(event.virtualKey)) return pc::codec::namedKey(*named, mods);
    if (modifierAlone(event.virtualKey)) return std::nullopt;
    if (altGr && c >= 0x20) return typed(c, event.scanCode);
    const uint16_t scan = event.scanCode != 0  ? event.scanCode
                          : c != 0 && c < 0x80 ? pc::codec::plainByte(static_cast<uint8_t>(c)).scanCode
                                               : 0;
    if (mods & pc::codec::modAlt) {
        if (scan == 0 || scan >= 0x80) return std::nullopt;
        return pc::codec::altOfScan(static_cast<uint8_t>(scan));
    }
    if (mods & pc::codec::modCtrl) {
        // The console gives the control character itself (Ctrl+A as 01h);
        // for Ctrl+2 and the like it gives none, and the key says which.
        if (c != 0 && c < 0x20) return BiosKey{static_cast<uint8_t>(c), static_cast<uint8_t>(scan)};
        uint16_t vk = event.virtualKey;
        if (c == 0 && ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')))
            return pc::codec::ctrlOfChar(static_cast<uint8_t>(vk >= 'A' ? vk | 0x20 : vk));
        if (c >= 0x20 && c < 0x80) return pc::codec::ctrlOfChar(static_cast<uint8_t>(c));
        return std::nullopt;
    }
    if (c == 0) return std::nullopt;
    return typed(c, event.scanCode);
}

uint8_t shiftFlagBits(uint32_t state) {
    uint8_t bits = 0;
    if (state & SHIFT_PRESSED) bits |= 0x02;
    if (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) bits |= 0x04;
    if (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) bits |= 0x08;
    if (state & SCROLLLOCK_ON) bits |= 0x10;
    if (state & NUMLOCK_ON) bits |= 0x20;
    if (state & CAPSLOCK_ON) bits |= 0x40;
    return bits;
}

}  // namespace pc::console
