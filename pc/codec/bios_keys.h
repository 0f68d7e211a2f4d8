// The PC keyboard as the BIOS reports it: the character and scan code of
// each key with its modifiers. Every key source (terminal bytes, console key
// events) ends here.
#pragma once

#include <cstdint>
#include <optional>

namespace pc::codec {

struct BiosKey {
    uint8_t character;  // 0 for keys without a character
    uint8_t scanCode;
    bool operator==(const BiosKey&) const = default;
};

// Modifiers held with a key.
enum : unsigned { modShift = 1, modAlt = 2, modCtrl = 4 };

// The keys without a character of their own, and those whose BIOS pair
// depends on more than their character.
// clang-format off
enum class NamedKey {
    up, down, right, left, home, end, pageUp, pageDown, insert, del, center,
    tab, enter, backspace, escape,
    f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
};
// clang-format on

// A named key with modifiers: Alt outranks Ctrl, Ctrl outranks Shift.
BiosKey namedKey(NamedKey key, unsigned mods);
// F1 for 0, F2 for 1...
NamedKey functionKey(int index);

// One byte below 80h as a key gives it on the US layout: Ctrl+letters as
// 01h..1Ah with the letter's scan code, 7Fh and 08h as Backspace.
BiosKey plainByte(uint8_t b);

// Alt with the key of scan code `scan`: the character goes, the digit row
// moves to 78h..83h, Tab becomes A5h; Alt+Space keeps its blank.
BiosKey altOfScan(uint8_t scan);

// Ctrl with a character key; keys the BIOS has no Ctrl code for give nothing.
std::optional<BiosKey> ctrlOfChar(uint8_t c);

// A typed character that is not ASCII: its code page 437 byte, scan code 0;
// nothing for a character code page 437 lacks or a pictograph (it would act
// as a control key).
std::optional<BiosKey> typedCharacter(char32_t codePoint);

// A character key with modifiers. Alt outranks Ctrl, Ctrl outranks Shift.
std::optional<BiosKey> charWithModifiers(unsigned c, unsigned mods);

}  // namespace pc::codec
