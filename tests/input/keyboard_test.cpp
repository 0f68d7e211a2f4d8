#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "input/keyboard.h"
#include "pc/fake/fake.h"

// Found by argument lookup, so they sit beside the type.
namespace pc::fake {
bool operator==(const PortWrite& a, const PortWrite& b) {
    return a.port == b.port && a.value == b.value && a.time == b.time;
}
void PrintTo(const PortWrite& w, std::ostream* os) {
    *os << std::hex << "{" << w.port << "h " << int(w.value) << "h @" << std::dec << w.time << "}";
}
}  // namespace pc::fake

namespace input {
namespace {

class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override { pc::fake::reset(); }
};

TEST_F(KeyboardTest, KeyCodesAreCharactersOrTwoFiftySixPlusScanCode) {
    struct {
        uint8_t character, scanCode;
        int16_t code;
    } const cases[] = {
        // clang-format off
        {'A', 0x1E, 65},    {0x0D, 0x1C, keyEnter}, {0x1B, 0x01, keyEsc},
        {0xE0, 0x00, 224},  {0xFF, 0x00, 255},      {0x80, 0x00, 128},
        {0, 0x0F, keyShiftTab}, {0, 0x48, keyUp},  {0, 0x52, keyIns},
        {0, 0x53, keyDel},  {0, 0x80, 384},  // Alt+9: never negative
        {0, 0xFF, 511},     {0xE0, 0x48, 224},  // a grey-key character still counts as the character
        // clang-format on
    };
    for (const auto& c : cases) pc::fake::pushKey(c.character, c.scanCode);
    for (const auto& c : cases) {
        EXPECT_EQ(readKey(), c.code) << int(c.character) << "/" << int(c.scanCode);
    }
}

// The selectors by number, as a caller passes them: each one's own bit of
// the shift-flag byte alone, and every bit but its own.
TEST_F(KeyboardTest, ShiftStateAnswersTheSelectorOrZero) {
    struct {
        uint8_t flags;
        uint16_t selector, answer;
    } const cases[] = {
        // clang-format off
        {0x80, 338, 338}, {0x7F, 338, 0},   // Insert
        {0x40, 64, 64},   {0xBF, 64, 0},    // Caps Lock
        {0x20, 32, 32},   {0xDF, 32, 0},    // Num Lock
        {0x10, 16, 16},   {0xEF, 16, 0},    // Scroll Lock
        {0x08, 8, 8},     {0xF7, 8, 0},     // Alt
        {0x04, 4, 4},     {0xFB, 4, 0},     // Ctrl
        {0x02, 2, 2},     {0xFD, 2, 0},     // left Shift
        {0x01, 1, 1},     {0xFE, 1, 0},     // right Shift
        {0xA5, 255, 0xA5}, {0x00, 255, 0},  // the whole byte
        {0xFF, 3, 0},     {0x03, 3, 0},     {0x00, 3, 0},  // no selector
        {0xFF, 128, 0},   {0xFF, 0, 0},
        // clang-format on
    };
    for (const auto& c : cases) {
        pc::fake::setShiftFlags(c.flags);
        EXPECT_EQ(shiftState(c.selector), c.answer) << "flags " << int(c.flags) << " selector " << c.selector;
    }
}

TEST_F(KeyboardTest, InsertToggleFollowsTheInsKeystrokes) {
    EXPECT_EQ(shiftState(shiftInsert), 338);
    pc::fake::pushKey(0, 0x52);
    EXPECT_EQ(readKey(), keyIns);
    EXPECT_EQ(shiftState(shiftInsert), 0);
}

TEST_F(KeyboardTest, CharAllowedMatchesByteForByte) {
    struct {
        const char* set;
        uint8_t character;
        uint16_t allowed;
    } const cases[] = {
        // clang-format off
        {"DdWw Ii", 'd', 1}, {"DdWw Ii", 'D', 1}, {"DdWw Ii", 'i', 1}, {"DdWw Ii", ' ', 1},
        {"DdWw Ii", 'x', 0}, {"DdWw Ii", 0, 0},
        {"all", 'x', 1},     {"all", 0xE0, 1},    {"all", ' ', 1},
        {"All", 'x', 0},     {"All", 'A', 1},     {"alll", 'x', 0}, {"al", 'x', 0},
        {"", 'x', 0},        {"", ' ', 0},        {"", 0, 0},
        {"\xE0\x81", 0xE0, 1}, {"\xE0\x81", 0x81, 1}, {"\xE0\x81", 0x82, 0},
        // clang-format on
    };
    for (const auto& c : cases) {
        EXPECT_EQ(charAllowed(c.character, c.set), c.allowed) << '"' << c.set << "\" " << int(c.character);
    }
}

std::string trimmed(const std::string& text) {
    std::vector<char> buffer(text.size() + 1);
    std::memcpy(buffer.data(), text.c_str(), text.size() + 1);
    trimText(buffer.data());
    return buffer.data();
}

TEST_F(KeyboardTest, TrimTextStripsBothEnds) {
    struct {
        const char* in;
        const char* out;
    } const cases[] = {
        {"  *.c  ", "*.c"},
        {"\\DOCS\\", "DOCS"},
        {"c:\\", "c"},
        {"     ", ""},
        {"", ""},
        {"a", "a"},
        {"!a b!", "!a b!"},
        {"\t\"src\\*.txt\"\r\n", "src\\*.txt"},
        {"[x] ~", "x"},
        {"\xE0word\xE0", "word"},
        {"a ", "a"},
        {" a", "a"},
        {"ab  =  cd", "ab  =  cd"},
        {"'quoted'", "'quoted'"},
    };
    for (const auto& c : cases) EXPECT_EQ(trimmed(c.in), c.out) << '"' << c.in << '"';
}

// A path keeps every character from 80h up and its quotes; the blanks and
// the punctuation outside the trim set still go from either end.
TEST_F(KeyboardTest, TrimPathTextKeepsLettersBeyondAscii) {
    struct {
        const char* in;
        const char* out;
    } const cases[] = {
        {" \x82t\x82.txt", "\x82t\x82.txt"},  // \xC3\xA9t\xC3\xA9.txt in CP437
        {" caf\x82", "caf\x82"},
        {" na\x8Bve.txt", "na\x8Bve.txt"},
        {" \xC3\xA9t\xC3\xA9.txt ", "\xC3\xA9t\xC3\xA9.txt"},  // UTF-8 bytes as they are
        {"\\DOCS\\LETTER.TXT", "DOCS\\LETTER.TXT"},
        {" [x] ~ ", "x"},
        {"  *.c  ", "*.c"},
        {" \"my notes.txt\" ", "\"my notes.txt\""},
        {"\t\r\n", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        std::vector<char> buffer(std::strlen(c.in) + 1);
        std::memcpy(buffer.data(), c.in, buffer.size());
        trimPathText(buffer.data());
        EXPECT_EQ(std::string(buffer.data()), c.out) << '"' << c.in << '"';
    }
}

TEST_F(KeyboardTest, TrimTextOfLongTexts) {
    std::string full = " " + std::string(253, 'x') + " ";  // 255 characters: the buffer the callers use
    EXPECT_EQ(trimmed(full), std::string(253, 'x'));
    std::string longer = std::string(300, ' ') + "mid" + std::string(300, ' ');
    EXPECT_EQ(trimmed(longer), "mid");
}

TEST_F(KeyboardTest, DelayEndsAtTheCountInVirtualTime) {
    struct {
        uint32_t start;
        uint16_t low, high;
        uint32_t end;
    } const cases[] = {
        // clang-format off
        {1000, 0, 0, 1000},
        {1000, 175, 0, 1175},
        {0, 0, 1, 65536},                       // the high half counts
        {0xFFFFFFF0u, 100, 0, 0x54},             // across the clock's wrap (midnight)
        {500, 0xFFFF, 0xFFFF, 500},              // -1: no wait
        {500, 0, 0x8000, 500},                   // the most negative count
        // clang-format on
    };
    for (const auto& c : cases) {
        pc::fake::reset();
        pc::fake::setClock(c.start);
        delay(c.low, c.high);
        EXPECT_EQ(pc::fake::now(), c.end) << c.start << " + " << c.low << "/" << c.high;
    }
}

std::vector<pc::fake::PortWrite> writes() { return pc::fake::portWrites(); }

TEST_F(KeyboardTest, ToneProgramsTheTimerThenSilencesTheSpeaker) {
    pc::fake::setClock(50);
    tone(1000, 6);  // divisor 1193 = 04A9h
    const std::vector<pc::fake::PortWrite> expected = {
        {0x61, 0x03, 50}, {0x43, 0xB6, 50}, {0x42, 0xA9, 50}, {0x42, 0x04, 50}, {0x61, 0x00, 56},
    };
    EXPECT_EQ(writes(), expected);
    EXPECT_EQ(pc::fake::now(), 56u);
    EXPECT_EQ(pc::portIn(0x61) & 0x03, 0);
}

TEST_F(KeyboardTest, ToneKeepsTheOtherBitsOfPort61) {
    pc::fake::setPortValue(0x61, 0x4C);
    tone(440, 2);  // divisor 2711 = 0A97h
    const std::vector<pc::fake::PortWrite> expected = {
        {0x61, 0x4F, 0}, {0x43, 0xB6, 0}, {0x42, 0x97, 0}, {0x42, 0x0A, 0}, {0x61, 0x4C, 2},
    };
    EXPECT_EQ(writes(), expected);
}

TEST_F(KeyboardTest, ToneWhileTheSpeakerIsOnOnlyChangesThePitch) {
    pc::fake::setPortValue(0x61, 0x03);
    tone(19, 1);  // divisor 62799 = F54Fh, the lowest audible pitch
    const std::vector<pc::fake::PortWrite> expected = {
        {0x42, 0x4F, 0},
        {0x42, 0xF5, 0},
        {0x61, 0x00, 1},
    };
    EXPECT_EQ(writes(), expected);
}

TEST_F(KeyboardTest, LowFrequenciesAreSilentForTheDuration) {
    for (uint16_t frequency : {18, 1, 0}) {
        pc::fake::reset();
        pc::fake::setPortValue(0x61, 0x03);  // even a speaker left on is turned off
        tone(frequency, 6);
        const std::vector<pc::fake::PortWrite> expected = {{0x61, 0x00, 6}};
        EXPECT_EQ(writes(), expected) << frequency << " Hz";
    }
}

TEST_F(KeyboardTest, NegativeDurationGivesNoWait) {
    pc::fake::setClock(10);
    tone(1000, -5);
    EXPECT_EQ(pc::fake::now(), 10u);
    ASSERT_FALSE(writes().empty());
    EXPECT_EQ(writes().back().port, 0x61);
    EXPECT_EQ(writes().back().value, 0x00);
}

}  // namespace
}  // namespace input
