// The PC keyboard: the pair the BIOS gives for each key, by what the key
// is and the modifiers held.
#include "pc/codec/bios_keys.h"

#include <iterator>
#include <optional>

#include "text/cp437.h"

namespace pc::codec {
namespace {

// Scan codes of the US layout, unshifted and shifted, for printable ASCII.
struct AsciiScans {
    uint8_t scan[128];
};

constexpr AsciiScans makeAsciiScans() {
    struct Row {
        uint8_t firstScan;
        const char* plain;
        const char* shifted;
    };
    constexpr Row rows[] = {
        {0x02, "1234567890-=", "!@#$%^&*()_+"},
        {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
        {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
        {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
        {0x39, " ", " "},
    };
    AsciiScans t{};
    for (const Row& row : rows) {
        for (int i = 0; row.plain[i] != 0; ++i) {
            t.scan[static_cast<uint8_t>(row.plain[i])] = static_cast<uint8_t>(row.firstScan + i);
            t.scan[static_cast<uint8_t>(row.shifted[i])] = static_cast<uint8_t>(row.firstScan + i);
        }
    }
    return t;
}

constexpr AsciiScans asciiScans = makeAsciiScans();

constexpr uint8_t letterScan(uint8_t letter) { return asciiScans.scan[letter | 0x20]; }

constexpr bool isLetter(uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

// One byte below 80h as the terminal sends it for a key.
BiosKey plainByte(uint8_t b) {
    switch (b) {
    case 0x00: return {0x00, 0x03};  // Ctrl+@ / Ctrl+Space: the BIOS's Ctrl+2
    case 0x08:
    case 0x7F: return {0x08, 0x0E};  // both are what terminals send for Backspace
    case 0x09: return {0x09, 0x0F};
    case 0x0D: return {0x0D, 0x1C};
    case 0x1B: return {0x1B, 0x01};
    case 0x1C: return {0x1C, 0x2B};
    case 0x1D: return {0x1D, 0x1B};
    case 0x1E: return {0x1E, 0x07};
    case 0x1F: return {0x1F, 0x0C};
    default: break;
    }
    if (b <= 0x1A) return {b, letterScan(static_cast<uint8_t>('a' + b - 1))};
    return {b, asciiScans.scan[b]};
}

// Alt with the key of scan code `scan`: the character goes, the digit row
// moves to 78h..83h, Tab becomes A5h; Alt+Space keeps its blank.
BiosKey altOfScan(uint8_t scan) {
    if (scan >= 0x02 && scan <= 0x0D) return {0, static_cast<uint8_t>(scan + 0x76)};
    if (scan == 0x0F) return {0, 0xA5};
    if (scan == 0x39) return {0x20, 0x39};
    return {0, scan};
}

// Ctrl with a character key; keys the BIOS has no Ctrl code for give nothing.
std::optional<BiosKey> ctrlOfChar(uint8_t c) {
    if (isLetter(c)) return BiosKey{static_cast<uint8_t>(c & 0x1F), letterScan(c)};
    switch (c) {
    case '@':
    case '2': return BiosKey{0x00, 0x03};
    case ' ': return BiosKey{0x20, 0x39};
    case '[':
    case '{': return BiosKey{0x1B, 0x1A};
    case '\\':
    case '|': return BiosKey{0x1C, 0x2B};
    case ']':
    case '}': return BiosKey{0x1D, 0x1B};
    case '6':
    case '^': return BiosKey{0x1E, 0x07};
    case '-':
    case '_': return BiosKey{0x1F, 0x0C};
    case 0x0D: return BiosKey{0x0A, 0x1C};
    case 0x08:
    case 0x7F: return BiosKey{0x7F, 0x0E};
    case 0x09: return BiosKey{0x00, 0x94};
    default: break;
    }
    if (c < 0x20) return plainByte(c);
    return std::nullopt;
}

// A typed character that is not ASCII: its code page 437 byte. Bytes below
// 20h are the pictographs; typed, they would act as Enter, Esc, Ctrl+Y...,
// so a pictograph typed at the terminal is dropped, not obeyed.
std::optional<BiosKey> typedCharacter(char32_t codePoint) {
    int byte = text::unicodeToCp437(codePoint);
    if (byte < 0x20) return std::nullopt;
    return BiosKey{static_cast<uint8_t>(byte), 0};
}

// A character key with modifiers, as reported by the CSI u and CSI 27;m;c~
// forms. Alt outranks Ctrl, Ctrl outranks Shift, as in the BIOS.
std::optional<BiosKey> charWithModifiers(unsigned c, unsigned mods) {
    if (c >= 0x80) {
        if (mods & (modAlt | modCtrl)) return std::nullopt;
        return typedCharacter(c);
    }
    uint8_t b = static_cast<uint8_t>(c);
    if (mods & modAlt) return altOfScan(plainByte(b).scanCode);
    if (mods & modCtrl) return ctrlOfChar(b);
    if (mods & modShift) {
        if (b == 0x09) return BiosKey{0x00, 0x0F};
        if (b >= 'a' && b <= 'z') return plainByte(static_cast<uint8_t>(b - 0x20));
    }
    return plainByte(b);
}

struct Variants {
    BiosKey plain, shift, ctrl, alt;
};

namespace {

constexpr BiosKey ext(uint8_t scan) { return {0, scan}; }

// The grey cursor block ignores Shift; its Ctrl and Alt codes are the
// enhanced keyboard's.
// clang-format off
constexpr Variants namedVariants[] = {
    {ext(0x48), ext(0x48), ext(0x8D), ext(0x98)},  // up
    {ext(0x50), ext(0x50), ext(0x91), ext(0xA0)},  // down
    {ext(0x4D), ext(0x4D), ext(0x74), ext(0x9D)},  // right
    {ext(0x4B), ext(0x4B), ext(0x73), ext(0x9B)},  // left
    {ext(0x47), ext(0x47), ext(0x77), ext(0x97)},  // home
    {ext(0x4F), ext(0x4F), ext(0x75), ext(0x9F)},  // end
    {ext(0x49), ext(0x49), ext(0x84), ext(0x99)},  // page up
    {ext(0x51), ext(0x51), ext(0x76), ext(0xA1)},  // page down
    {ext(0x52), ext(0x52), ext(0x92), ext(0xA2)},  // insert
    {ext(0x53), ext(0x53), ext(0x93), ext(0xA3)},  // delete
    {ext(0x4C), ext(0x4C), ext(0x8F), ext(0x4C)},  // keypad 5
    {{0x09, 0x0F}, ext(0x0F), ext(0x94), ext(0xA5)},                  // tab
    {{0x0D, 0x1C}, {0x0D, 0x1C}, {0x0A, 0x1C}, ext(0x1C)},            // enter
    {{0x08, 0x0E}, {0x08, 0x0E}, {0x7F, 0x0E}, ext(0x0E)},            // backspace
    {{0x1B, 0x01}, {0x1B, 0x01}, {0x1B, 0x01}, ext(0x01)},            // escape
    {ext(0x3B), ext(0x54), ext(0x5E), ext(0x68)},
    {ext(0x3C), ext(0x55), ext(0x5F), ext(0x69)},
    {ext(0x3D), ext(0x56), ext(0x60), ext(0x6A)},
    {ext(0x3E), ext(0x57), ext(0x61), ext(0x6B)},
    {ext(0x3F), ext(0x58), ext(0x62), ext(0x6C)},
    {ext(0x40), ext(0x59), ext(0x63), ext(0x6D)},
    {ext(0x41), ext(0x5A), ext(0x64), ext(0x6E)},
    {ext(0x42), ext(0x5B), ext(0x65), ext(0x6F)},
    {ext(0x43), ext(0x5C), ext(0x66), ext(0x70)},
    {ext(0x44), ext(0x5D), ext(0x67), ext(0x71)},
    {ext(0x85), ext(0x87), ext(0x89), ext(0x8B)},
    {ext(0x86), ext(0x88), ext(0x8A), ext(0x8C)},
};
// clang-format on
static_assert(std::size(namedVariants) == static_cast<size_t>(NamedKey::f12) + 1);

}  // namespace

BiosKey namedKey(NamedKey key, unsigned mods) {
    const Variants& v = namedVariants[static_cast<size_t>(key)];
    if (mods & modAlt) return v.alt;
    if (mods & modCtrl) return v.ctrl;
    if (mods & modShift) return v.shift;
    return v.plain;
}

NamedKey functionKey(int index) {  // 0 for F1
    return static_cast<NamedKey>(static_cast<int>(NamedKey::f1) + index);
}

}  // namespace pc::codec
