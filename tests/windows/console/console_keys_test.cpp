/*
 * Checks how a console key event becomes the character and scan code a BIOS keyboard read would
 * give, and how the console's control state becomes BIOS shift flags. The key cases are rows of a
 * table run through one parameterised test, so a new case needs only a new row; the flags have a
 * test of their own.
 */
#include "pc/console/console_keys.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <optional>

#include "tests/support/table.h"

namespace pc::console {
namespace {

using pc::codec::BiosKey;

// One case of the table. The event's values stand in the order key down, virtual key, scan code,
// character, control state. With a modifier, the function keys change their scan code: F6 is 40h
// alone and 59h with Shift, F1 becomes 5Eh with Ctrl, and F4 becomes 6Bh with Alt. Alt with a
// letter keeps the scan code and drops the character, so Alt+X gives 00h, 2Dh.
struct KeyRow {
    const char* name;
    KeyEvent event;
    // Empty where the event must give no key at all: a modifier pressed alone, an ordinary
    // release, or a character the BIOS pair cannot hold. The release of Alt is the exception among
    // releases, since it carries a character composed on the numeric keypad.
    std::optional<BiosKey> expected;
};

// Short names keep the rows readable. Left Ctrl together with right Alt is how AltGr arrives, so
// that pair must yield the character typed and not a Ctrl or Alt combination.
constexpr uint32_t shift = SHIFT_PRESSED, leftAlt = LEFT_ALT_PRESSED, leftCtrl = LEFT_CTRL_PRESSED,
                   rightCtrl = RIGHT_CTRL_PRESSED;

// Events as wine and Windows report them (virtual key, scan code, character,
// control state), and the pair the BIOS gives for the key.
const KeyRow keyRows[] = {
    {"Enter", {true, 0x0D, 0x1C, 0x0D, 0}, BiosKey{0x0D, 0x1C}},
    {"EscWithoutCharacterAsWineSendsIt", {true, 0x1B, 0x01, 0, 0}, BiosKey{0x1B, 0x01}},
    {"EscWithItsCharacter", {true, 0x1B, 0x01, 0x1B, 0}, BiosKey{0x1B, 0x01}},
    {"Tab", {true, 0x09, 0x0F, 0x09, 0}, BiosKey{0x09, 0x0F}},
    {"ShiftTab", {true, 0x09, 0x0F, 0x09, shift}, BiosKey{0x00, 0x0F}},
    {"F6", {true, 0x75, 0x40, 0, 0}, BiosKey{0x00, 0x40}},
    {"ShiftF6", {true, 0x75, 0x40, 0, shift}, BiosKey{0x00, 0x59}},
    {"CtrlF1", {true, 0x70, 0x3B, 0, leftCtrl}, BiosKey{0x00, 0x5E}},
    {"AltF4", {true, 0x73, 0x3E, 0, leftAlt}, BiosKey{0x00, 0x6B}},
    {"F12", {true, 0x7B, 0x58, 0, 0}, BiosKey{0x00, 0x86}},
    {"AltX", {true, 'X', 0x2D, 'x', leftAlt}, BiosKey{0x00, 0x2D}},
    {"AltNine", {true, '9', 0x0A, '9', leftAlt}, BiosKey{0x00, 0x80}},
    {"CtrlA", {true, 'A', 0x1E, 0x01, leftCtrl}, BiosKey{0x01, 0x1E}},
    {"CtrlCAsAKey", {true, 'C', 0x2E, 0x03, rightCtrl}, BiosKey{0x03, 0x2E}},
    {"CtrlTwoWithoutCharacter", {true, '2', 0x03, 0, leftCtrl}, BiosKey{0x00, 0x03}},
    {"CtrlEnter", {true, 0x0D, 0x1C, 0x0A, leftCtrl}, BiosKey{0x0A, 0x1C}},
    {"Backspace", {true, 0x08, 0x0E, 0x08, 0}, BiosKey{0x08, 0x0E}},
    {"CtrlBackspace", {true, 0x08, 0x0E, 0x7F, leftCtrl}, BiosKey{0x7F, 0x0E}},
    // Wine gives the navigation keys without the enhanced flag: the pair is
    // the same either way.
    {"HomeWithoutEnhancedFlag", {true, 0x24, 0x47, 0, 0}, BiosKey{0x00, 0x47}},
    {"HomeGrey", {true, 0x24, 0x47, 0, ENHANCED_KEY}, BiosKey{0x00, 0x47}},
    {"End", {true, 0x23, 0x4F, 0, 0}, BiosKey{0x00, 0x4F}},
    {"ShiftLeftIgnoresShift", {true, 0x25, 0x4B, 0, shift}, BiosKey{0x00, 0x4B}},
    {"CtrlRight", {true, 0x27, 0x4D, 0, leftCtrl | ENHANCED_KEY}, BiosKey{0x00, 0x74}},
    {"Insert", {true, 0x2D, 0x52, 0, 0}, BiosKey{0x00, 0x52}},
    {"Delete", {true, 0x2E, 0x53, 0, 0}, BiosKey{0x00, 0x53}},
    {"PageDown", {true, 0x22, 0x51, 0, 0}, BiosKey{0x00, 0x51}},
    {"LetterWithItsScanCode", {true, 'A', 0x1E, 'a', 0}, BiosKey{0x61, 0x1E}},
    {"ShiftedLetter", {true, 'A', 0x1E, 'A', shift}, BiosKey{0x41, 0x1E}},
    {"LetterWithoutScanCodeGetsTheUsLayouts", {true, 0, 0, 'q', 0}, BiosKey{0x71, 0x10}},
    {"KeypadMinus", {true, 0x6D, 0x4A, '-', NUMLOCK_ON}, BiosKey{0x2D, 0x4A}},
    {"KeypadSevenWithNumLock", {true, 0x67, 0x47, '7', NUMLOCK_ON}, BiosKey{0x37, 0x47}},
    // Wine gives é with scan code 0; the BIOS pair holds its CP437 byte.
    {"AccentedLetter", {true, 0, 0, 0x00E9, 0}, BiosKey{0x82, 0x00}},
    {"AccentedLetterWithScanCode", {true, 0xDE, 0x03, 0x00E9, 0}, BiosKey{0x82, 0x03}},
    {"CharacterWithoutCp437ByteDropped", {true, 0, 0, 0x20AC, 0}, std::nullopt},
    {"PictographDropped", {true, 0, 0, 0x263A, 0}, std::nullopt},
    {"AltGrMakesCharacters", {true, 'Q', 0x10, '@', RIGHT_ALT_PRESSED | leftCtrl}, BiosKey{0x40, 0x10}},
    {"AltNumpadCharacterOnAltRelease", {false, 0x12, 0x38, 0x00E9, 0}, BiosKey{0x82, 0x00}},
    {"ReleaseIgnored", {false, 'A', 0x1E, 'a', 0}, std::nullopt},
    {"ShiftAlone", {true, 0x10, 0x2A, 0, shift}, std::nullopt},
    {"CtrlAlone", {true, 0x11, 0x1D, 0, leftCtrl}, std::nullopt},
    {"CapsLockAlone", {true, 0x14, 0x3A, 0, CAPSLOCK_ON}, std::nullopt},
    {"UnknownKeyWithoutCharacter", {true, 0xAD, 0, 0, 0}, std::nullopt},
};

class KeyTable : public ::testing::TestWithParam<KeyRow> {};

TEST_P(KeyTable, GivesTheBiosPair) {
    const KeyRow& row = GetParam();
    std::optional<BiosKey> key = biosKeyOf(row.event);
    // A fatal check, because the comparisons below read row.expected whenever key holds a value;
    // going on after a mismatch would dereference an empty optional.
    ASSERT_EQ(key.has_value(), row.expected.has_value());
    if (key) {
        EXPECT_EQ(key->character, row.expected->character);
        EXPECT_EQ(key->scanCode, row.expected->scanCode);
    }
}

// RowName names each case in the test output, so a failing row can be found without counting.
INSTANTIATE_TEST_SUITE_P(Rows, KeyTable, ::testing::ValuesIn(keyRows), support::RowName{});

TEST(ShiftFlags, EachControlStateBitHasItsBiosBit) {
    EXPECT_EQ(shiftFlagBits(0), 0);
    // The console does not say which Shift key is down, so one bit, 02h, has to serve for both.
    EXPECT_EQ(shiftFlagBits(SHIFT_PRESSED), 0x02);
    EXPECT_EQ(shiftFlagBits(LEFT_CTRL_PRESSED), 0x04);
    EXPECT_EQ(shiftFlagBits(RIGHT_CTRL_PRESSED), 0x04);
    // Both Alt keys together still give the single bit 08h, just as either Ctrl key gives 04h.
    EXPECT_EQ(shiftFlagBits(LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED), 0x08);
    EXPECT_EQ(shiftFlagBits(SCROLLLOCK_ON), 0x10);
    EXPECT_EQ(shiftFlagBits(NUMLOCK_ON), 0x20);
    EXPECT_EQ(shiftFlagBits(CAPSLOCK_ON), 0x40);
    // The Insert toggle is not the keyboard's to report.
    EXPECT_EQ(shiftFlagBits(0xFFFF) & 0x80, 0);
}

}  // namespace
}  // namespace pc::console
