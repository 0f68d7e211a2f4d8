/*
 * Checks how form fields are drawn into a window: labels, values cut to a display width, and the
 * blanking of a value. Each test builds a FieldSpec, passes it to a drawing function and reads the
 * cells back. The 80-column fixture window is read from the fake screen, the 400-column ones from
 * the window's own buffer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "input/form.h"
#include "input_fixture.h"

namespace input {
namespace {

class FormTest : public InputTest {
protected:
    static FieldSpec fieldSpec(uint16_t labelCol, uint16_t labelRow, const char* label, uint16_t valueCol,
                               uint16_t valueRow, uint16_t maxLength, uint16_t displayWidth) {
        // The empty braces zero the label and the copy stops one byte short of its end, so an
        // overlong label is cut but still terminated.
        FieldSpec s{labelCol, labelRow, {}, valueCol, valueRow, maxLength, displayWidth};
        std::strncpy(s.label, label, sizeof s.label - 1);
        return s;
    }
};

TEST_F(FormTest, LabelInTheWindowsAttr) {
    FieldSpec find = fieldSpec(3, 2, "Find: ", 9, 2, 59, 59);
    drawFieldLabel(*win, find);
    EXPECT_EQ(textIn(*win, 3, 2, 6), "Find: ");
    for (uint16_t c = 3; c < 9; ++c) EXPECT_EQ(attrIn(*win, c, 2), dialogAttr);
}

TEST_F(FormTest, LabelFillingTheWholeArrayIsReadNoFurther) {
    // A window wider than the screen, so that its buffer shows every cell.
    Window* wide = openWindow(1, 1, 400, 4, 0);
    FieldSpec s{2, 2, {}, 'X', 2, 3, 3};        // valueCol: what a read past the array meets
    std::memset(s.label, 'L', sizeof s.label);  // no terminator inside the array
    drawFieldLabel(*wide, s);
    for (uint16_t c = 2; c < 2 + 79; ++c) ASSERT_EQ(bufferCell(*wide, c, 2).character, 'L') << c;
    // The 79 characters end in column 80; an 'X' from here on would come from valueCol.
    EXPECT_EQ(bufferCell(*wide, 2 + 79, 2).character, ' ');
    EXPECT_EQ(bufferCell(*wide, 2 + 80, 2).character, ' ');
}

TEST_F(FormTest, ValueIsCutToTheDisplayWidth) {
    FieldSpec path = fieldSpec(3, 6, "Path: ", 9, 6, 96, 70);
    // A marker just past the field: 70 characters from column 9 end in column 78, so one too many
    // would overwrite it.
    win->putChar(79, 6, 0, '|');
    std::string value;
    for (int i = 0; i < 96; ++i) value += static_cast<char>('a' + i % 26);
    drawFieldValue(*win, path, value.c_str(), base::attrHighlight());
    EXPECT_EQ(textIn(*win, 9, 6, 70), value.substr(0, 70));
    for (uint16_t c = 9; c < 79; ++c) ASSERT_EQ(attrIn(*win, c, 6), base::attrHighlight()) << c;
    EXPECT_EQ(charIn(*win, 79, 6), '|');
    EXPECT_EQ(attrIn(*win, 79, 6), dialogAttr);
}

TEST_F(FormTest, ValueWritesOnlyItsOwnCharacters) {
    FieldSpec mode = fieldSpec(3, 8, "Mode: ", 9, 8, 4, 4);
    drawFieldValue(*win, mode, "abcd", 0);
    EXPECT_EQ(attrIn(*win, 9, 8), dialogAttr);  // attribute 0: the window's attr
    // A shorter value leaves the tail of the longer one standing, so "xy" over "abcd" gives
    // "xycd".
    drawFieldValue(*win, mode, "xy", base::attrHighlight());
    EXPECT_EQ(textIn(*win, 9, 8, 4), "xycd");
    EXPECT_EQ(attrIn(*win, 10, 8), base::attrHighlight());
    EXPECT_EQ(attrIn(*win, 11, 8), dialogAttr);
    drawFieldValue(*win, mode, "", base::attrHighlight());
    EXPECT_EQ(textIn(*win, 9, 8, 4), "xycd");
    EXPECT_EQ(attrIn(*win, 9, 8), base::attrHighlight());
}

TEST_F(FormTest, WidthBeyondTheWorkAreaIsHeldToIt) {
    // A window wider than the screen: its buffer shows what was written.
    Window* wide = openWindow(1, 1, 400, 4, 0);
    FieldSpec s = fieldSpec(2, 2, "", 2, 2, 300, 300);
    std::string value(300, 'v');
    drawFieldValue(*wide, s, value.c_str(), 0);
    // Of the 300 characters 255 are drawn, in columns 2 to 256.
    EXPECT_EQ(bufferCell(*wide, 2 + 254, 2).character, 'v');
    EXPECT_EQ(bufferCell(*wide, 2 + 255, 2).character, ' ');
}

TEST_F(FormTest, ClearValueBlanksTheAreaAndPlacesTheCursor) {
    FieldSpec mode = fieldSpec(3, 8, "Mode: ", 9, 8, 3, 3);
    // "wid" stands in columns 9 to 11, so clearing a width of 3 must spare the '!' in column 12.
    win->putString(3, 8, base::attrHighlight(), "Mode: wid!");
    win->moveCursor(30, 4);
    clearFieldValue(*win, mode);
    EXPECT_EQ(textIn(*win, 3, 8, 10), "Mode:    !");
    for (uint16_t c = 9; c <= 11; ++c) EXPECT_EQ(attrIn(*win, c, 8), dialogAttr);
    EXPECT_EQ(attrIn(*win, 12, 8), base::attrHighlight());
    EXPECT_EQ(win->cursorCol, 9);
    EXPECT_EQ(win->cursorRow, 8);
    EXPECT_EQ(cursorColIn(*win), 9);
    EXPECT_EQ(cursorRowIn(*win), 8);
}

}  // namespace
}  // namespace input
