#include "pc/console/console_keys.h"

namespace pc::console {

namespace {

using pc::codec::BiosKey;
using pc::codec::NamedKey;

// Virtual-key codes of the keys handled by what they are.
enum : uint16_t {
    vkBack = 0x08,
    vkTab = 0x09,
    vkClear = 0x0C,
    vkReturn = 0x0D,
    vkShift = 0x10,
    vkControl = 0x11,
    vkMenu = 0x12,
    vkPause = 0x13,
    vkCapital = 0x14,
    vkEscape = 0x1B,
    vkPrior = 0x21,
    vkNext = 0x22,
    vkEnd = 0x23,
    vkHome = 0x24,
    vkLeft = 0x25,
    vkUp = 0x26,
    vkRight = 0x27,
    vkDown = 0x28,
    vkInsert = 0x2D,
    vkDelete = 0x2E,
    vkLeftWindows = 0x5B,
    vkApps = 0x5D,
    vkF1 = 0x70,
    vkF12 = 0x7B,
    vkNumLock = 0x90,
    vkScroll = 0x91,
    vkLeftShift = 0xA0,
    vkRightMenu = 0xA5,
};

// The keys whose pair comes from what they are, not from their character.
// The grey keys and the keypad's give the same pairs here (the BIOS's
// classic service), so the enhanced flag is never needed: wine leaves it
// off for the navigation keys.
std::optional<NamedKey> namedOf(uint16_t virtualKey) {
    switch (virtualKey) {
    case vkBack: return NamedKey::backspace;
    case vkTab: return NamedKey::tab;
    case vkClear: return NamedKey::center;
    case vkReturn: return NamedKey::enter;
    // Wine gives Esc no character.
    case vkEscape: return NamedKey::escape;
    case vkPrior: return NamedKey::pageUp;
    case vkNext: return NamedKey::pageDown;
    case vkEnd: return NamedKey::end;
    case vkHome: return NamedKey::home;
    case vkLeft: return NamedKey::left;
    case vkUp: return NamedKey::up;
    case vkRight: return NamedKey::right;
    case vkDown: return NamedKey::down;
    case vkInsert: return NamedKey::insert;
    case vkDelete: return NamedKey::del;
    default: break;
    }
    if (virtualKey >= vkF1 && virtualKey <= vkF12) return pc::codec::functionKey(virtualKey - vkF1);
    return std::nullopt;
}

bool modifierAlone(uint16_t virtualKey) {
    switch (virtualKey) {
    case vkShift:
    case vkControl:
    case vkMenu:
    case vkPause:
    case vkCapital:
    case vkNumLock:
    case vkScroll: return true;
    default: break;
    }
    return (virtualKey >= vkLeftWindows && virtualKey <= vkApps) ||
           (virtualKey >= vkLeftShift && virtualKey <= vkRightMenu);
}

unsigned modifiersOf(uint32_t state) {
    unsigned mods = 0;
    if (state & shiftPressed) mods |= pc::codec::modShift;
    if (state & (leftCtrlPressed | rightCtrlPressed)) mods |= pc::codec::modCtrl;
    if (state & (leftAltPressed | rightAltPressed)) mods |= pc::codec::modAlt;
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
        if (event.virtualKey == vkMenu && c != 0) return typed(c, 0);
        return std::nullopt;
    }
    unsigned mods = modifiersOf(event.controlState);
    // AltGr (right Alt, reported with left Ctrl) makes characters: they are
    // typed as they are.
    const bool altGr = (event.controlState & rightAltPressed) && (event.controlState & leftCtrlPressed);
    if (std::optional<NamedKey> named = namedOf(event.virtualKey)) return pc::codec::namedKey(*named, mods);
    if (modifierAlone(event.virtualKey)) return std::nullopt;
    if (altGr && c >= 0x20) return typed(c, event.scanCode);
    const uint16_t scan = event.scanCode != 0 ? event.scanCode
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
    if (state & shiftPressed) bits |= 0x02;
    if (state & (leftCtrlPressed | rightCtrlPressed)) bits |= 0x04;
    if (state & (leftAltPressed | rightAltPressed)) bits |= 0x08;
    if (state & scrollLockOn) bits |= 0x10;
    if (state & numLockOn) bits |= 0x20;
    if (state & capsLockOn) bits |= 0x40;
    return bits;
}

}  // namespace pc::console
