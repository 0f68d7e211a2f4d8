/*
 * Checks the one-line prompt shown on the row above a window's bottom frame: an optional beep, the
 * centred message, then a key or a timed pause, and a blank row afterwards. Because the message is
 * gone when the call returns, tests that look at it install a key-read hook that copies the row
 * while the prompt waits. Time and sound are checked through the fake clock and its log of port
 * writes, so the pauses cost no real time.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "input/prompt.h"
#include "input_fixture.h"

namespace input {
namespace {

class PromptTest : public InputTest {
protected:
    // What the prompt line of `w` showed when the prompt waited for its key.
    struct Seen {
        // Column c of the window is at index c - 1 in both members, frame columns included.
        std::string chars;
        std::vector<uint8_t> attrs;
    };
    // The row arrives in the caller's `seen` when a key is read, not in the returned copy, which
    // is made before that. The hook holds references to `w` and `seen`, so both must outlive the
    // last key read under it. It appends, so a second key read would add a second row; use a fresh
    // Seen for each prompt.
    Seen watchPromptLine(Window& w, Seen& seen) {
        pc::fake::onKeyRead([&w, &seen] {
            uint16_t r = static_cast<uint16_t>(w.height - 1);
            for (uint16_t c = 1; c <= w.width; ++c) {
                seen.chars += static_cast<char>(charIn(w, c, r));
                seen.attrs.push_back(attrIn(w, c, r));
            }
        });
        return seen;
    }
    // The prompt row of `w` is blank in its attr over the interior, on the
    // screen and in the window's buffer.
    static void expectBlankPromptLine(const Window& w) {
        uint16_t r = static_cast<uint16_t>(w.height - 1);
        // Columns 1 and width are left out because they hold the frame.
        for (uint16_t c = 2; c <= w.width - 1; ++c) {
            SCOPED_TRACE(c);
            ASSERT_EQ(charIn(w, c, r), ' ');
            ASSERT_EQ(attrIn(w, c, r), w.attr);
            ASSERT_EQ(bufferCell(w, c, r).character, ' ');
        }
    }
    static std::vector<pc::fake::PortWrite> portLog() { return pc::fake::portWrites(); }
};

// The time is compared too, so a tone of the wrong length or a wrong gap fails as well as a wrong
// value.
bool samePortWrite(const pc::fake::PortWrite& a, const pc::fake::PortWrite& b) {
    return a.port == b.port && a.value == b.value && a.time == b.time;
}

const char* const missingQ = "Couldn't find Q.exe, Please put it in the computer's path.";

TEST_F(PromptTest, BeepThenMessageThenPauseThenBlank) {
    // What stood on the row (the Mode label and value) goes.
    win->putString(3, 8, 0, "Mode: wi");
    // Expected times are offsets from here, since opening the window may already have moved the
    // clock.
    uint32_t t0 = pc::fake::now();
    size_t keys = pc::fake::keysLeft();
    pc::fake::pushKeyCode('y');  // the pause is not cut short by a key

    EXPECT_EQ(messageBox(missingQ, 1, 0), 0);

    // Two 1000 Hz tones (divisor 1193 = 04A9h) of 6 hundredths, 3 apart.
    const std::vector<pc::fake::PortWrite> expected = {
        {0x61, 0x03, t0},     {0x43, 0xB6, t0},      {0x42, 0xA9, t0},     {0x42, 0x04, t0},
        {0x61, 0x00, t0 + 6}, {0x61, 0x03, t0 + 9},  {0x43, 0xB6, t0 + 9}, {0x42, 0xA9, t0 + 9},
        {0x42, 0x04, t0 + 9}, {0x61, 0x00, t0 + 15},
    };
    const std::vector<pc::fake::PortWrite>& got = pc::fake::portWrites();
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(samePortWrite(got[i], expected[i]))
            << std::hex << got[i].port << "=" << int(got[i].value) << " at " << std::dec << got[i].time;
    }
    // Then the 175-hundredths pause; the typed key is still unread.
    EXPECT_GE(pc::fake::now(), t0 + 15 + 175);
    // Tone 6, gap 3 and tone 6 make 15 hundredths before the 175 of the pause; one more is
    // tolerated.
    EXPECT_LE(pc::fake::now(), t0 + 15 + 175 + 1);
    EXPECT_EQ(pc::fake::keysLeft(), keys + 1);
    expectBlankPromptLine(*win);
    EXPECT_EQ(win->promptKey, 0);
}

TEST_F(PromptTest, NoBeepJustThePause) {
    uint32_t t0 = pc::fake::now();
    messageBox("Need a Path", 0, 0);
    EXPECT_TRUE(pc::fake::portWrites().empty());
    EXPECT_GE(pc::fake::now(), t0 + 175);
    EXPECT_LE(pc::fake::now(), t0 + 176);
    expectBlankPromptLine(*win);
}

TEST_F(PromptTest, MessageIsCentredInAlertAndGoneAfterTheKey) {
    struct Case {
        const char* message;
        uint16_t start;
    };
    // The start column is half the unused width, rounded down: "Need a Path" has 11 characters, so
    // (80 - 11) / 2 = 34.
    const Case cases[] = {{"Need a Path", 34}, {missingQ, 11}, {"No Matches Found", 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        win->putString(3, 8, 0, "Mode: wi  ( word, ignore case, subdirs )");
        Seen seen;
        watchPromptLine(*win, seen);
        // The key must be queued before the call, as the prompt reads it while waiting and the
        // hook fires on that read.
        pc::fake::pushKeyCode('a');
        EXPECT_EQ(promptLine(*win, c.message, 0, 1), 97);
        EXPECT_EQ(win->promptKey, 97);
        pc::fake::onKeyRead({});

        size_t n = std::strlen(c.message);
        std::string line = seen.chars;
        ASSERT_EQ(line.size(), 80u);
        // For "Need a Path" this is a frame cell, 32 blanks, the 11 characters in columns 34 to
        // 44, 35 blanks and a frame cell, 80 in all. The frame cells are taken from the row itself
        // and checked separately below.
        std::string expectedLine = std::string(1, line[0]) + std::string(c.start - 2, ' ') + c.message +
                                   std::string(79 - (c.start + n - 1), ' ') + line[79];
        EXPECT_EQ(line, expectedLine);
        for (uint16_t col = 2; col <= 79; ++col) {
            bool inMessage = col >= c.start && col < c.start + n;
            ASSERT_EQ(seen.attrs[col - 1], inMessage ? base::attrAlert() : dialogAttr) << col;
        }
        // The frame on both sides is untouched.
        EXPECT_EQ(charIn(*win, 1, 8), 0xB3);
        EXPECT_EQ(charIn(*win, 80, 8), 0xB3);
        expectBlankPromptLine(*win);
    }
}

TEST_F(PromptTest, KeyWithoutACharacterGivesZero) {
    // 328 is 256 + 72, a scan code with no character, so the prompt has no character to report.
    pc::fake::pushKeyCode(328);  // Up arrow
    EXPECT_EQ(promptLine(*win, "x", 0, 1), 0);
    EXPECT_EQ(win->promptKey, 0);
}

TEST_F(PromptTest, WaitFlagOtherThanOnePauses) {
    uint32_t t0 = pc::fake::now();
    // The pause reads no key, so a value planted here must come back unchanged.
    win->promptKey = 42;
    EXPECT_EQ(promptLine(*win, "x", 0, 2), 42);  // the last key read stays
    EXPECT_GE(pc::fake::now(), t0 + 175);
}

TEST_F(PromptTest, EmptyMessageBlanksTheLineAndPauses) {
    win->putString(3, 8, 0, "Mode: wi");
    win->putString(3, 7, 0, "above");
    uint32_t t0 = pc::fake::now();
    promptLine(*win, "", 1, 0);
    // Two tones at five port writes each.
    EXPECT_EQ(pc::fake::portWrites().size(), 10u);  // the beep still sounds
    EXPECT_GE(pc::fake::now(), t0 + 15 + 175);
    expectBlankPromptLine(*win);
    EXPECT_EQ(textIn(*win, 3, 7, 5), "above");
}

TEST_F(PromptTest, MessageBoxWritesToTheNewestWindow) {
    Window* review = openWindow(6, 5, 68, 5, 0);
    ASSERT_EQ(window::topWindow(), review);
    win->putString(3, 8, 0, "Mode: wi");
    Seen seen;
    watchPromptLine(*review, seen);
    pc::fake::pushKeyCode('n');
    messageBox("No Matches Found", 0, 1);
    // (68 - 16) / 2 = 26
    EXPECT_EQ(seen.chars.substr(25, 16), "No Matches Found");
    EXPECT_EQ(review->promptKey, 'n');
    EXPECT_EQ(win->promptKey, 0);
    // The newer window covers screen rows 5 to 9 and this row is screen row 10, so it can be read
    // from the screen while both are open.
    EXPECT_EQ(textIn(*win, 3, 8, 8), "Mode: wi");
}

TEST_F(PromptTest, LongMessageIsCutToTheInterior) {
    // A wrapping window would otherwise carry the text onto its bottom frame.
    delete win;
    // The fixture closes windows through activeWindow(), so this replacement is freed there like
    // the first one.
    win = openWindow(1, 3, 40, 6, 1);
    // The interior is 38 wide, so these are one below the limit, the limit itself, one above it
    // and well above it.
    const std::string lengths[] = {std::string(37, 'm'), std::string(38, 'm'), std::string(39, 'm'),
                                   std::string(45, 'm')};
    for (const std::string& message : lengths) {
        SCOPED_TRACE(message.size());
        Seen seen;
        watchPromptLine(*win, seen);
        pc::fake::pushKeyCode('k');
        promptLine(*win, message.c_str(), 0, 1);
        pc::fake::onKeyRead({});
        size_t shown = message.size() < 38 ? message.size() : 38;
        // Text starts in column 2 even at 37 characters, where plain halving, (40 - 37) / 2 = 1,
        // would put it on the left frame.
        EXPECT_EQ(seen.chars.substr(1, 38), std::string(shown, 'm') + std::string(38 - shown, ' '));
        EXPECT_EQ(static_cast<uint8_t>(seen.chars[0]), 0xB3);
        EXPECT_EQ(static_cast<uint8_t>(seen.chars[39]), 0xB3);
        for (uint16_t c = 1; c <= 40; ++c) {
            uint8_t bottom = charIn(*win, c, 6);
            // Horizontal line and the two lower corners of the single frame; an 'm' here would be
            // text wrapped from the row above.
            ASSERT_TRUE(bottom == 0xC4 || bottom == 0xC0 || bottom == 0xD9) << c;
        }
        expectBlankPromptLine(*win);
    }
}

}  // namespace
}  // namespace input
