/*
 * Scripted keys are played into editField through runEdit, and the returned key, the text, the
 * screen cells and the cursor are compared with fixed expectations. An index k into the recorded
 * states means "after k keys", so adding a key to a script shifts the indexes behind it. A table
 * covers what keys do to the text; the tests after it cover the end keys, the first drawing,
 * scrolling, and the limits on length and width. Insert or overwrite mode comes from the faked
 * shift flags and must be set before the edit starts; where a test leaves them alone and the mode
 * matters, it expects insertion.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "edit_run.h"
#include "input/keyboard.h"

namespace input {
namespace {

using Keys = std::vector<int>;

class FieldEditorTest : public InputTest {};

struct EditCase {
    const char* name;
    FieldAt field;
    std::string initial;
    bool insertOn;
    Keys keys;  // the last one ends the edit
    std::string expected;
};

// Two rows need tracing. With "wi" in the Mode field, q is refused but uses up the first-key rule,
// so d is inserted in front and gives "dwi" instead of replacing the value. In overwrite mode "dw"
// takes i at the end and is full at three characters; the cursor stays on that i, so D and then W
// replace it and "dwW" is left.
TEST_F(FieldEditorTest, KeysChangeTheTextAsTheTablesSay) {
    // A case a row, wrapped by hand where it is long.
    // clang-format off
    const std::vector<EditCase> cases = {
        {"first typed key replaces the value", findField, "hello", true, {'x', keyEnter}, "x"},
        {"first key Right keeps the value", findField, "hello", true, {keyRight, 'x', keyEnter},
         "hxello"},
        {"refused first key still ends the first key", modeField, "wi", true,
         {'q', 'd', keyEnter}, "dwi"},
        {"Ins first: the next character overwrites", findField, "hello", true,
         {keyIns, 'x', keyEnter}, "xello"},
        {"two Ins: insert again", findField, "hello", true, {keyIns, keyIns, 'x', keyEnter},
         "xhello"},
        {"Ins mid-edit takes effect at the next character", findField, "abc", true,
         {keyRight, 'x', keyIns, 'y', keyIns, 'z', keyEnter}, "axyzc"},
        {"End and Ctrl+F go after the text", findField, "abc", true,
         {keyEnd, 'x', keyCtrlF, 'y', keyEnter}, "abcxy"},
        {"Home and Ctrl+A go to the first character", findField, "abc", true,
         {keyEnd, keyHome, 'x', keyEnd, keyCtrlA, 'y', keyEnter}, "yxabc"},
        {"Left and Ctrl+S", findField, "abc", true, {keyEnd, keyLeft, 'x', keyCtrlS, 'y', keyEnter},
         "abyxc"},
        {"Right and Ctrl+D", findField, "abc", true, {keyRight, keyCtrlD, 'x', keyEnter}, "abxc"},
        {"Left at index 0 and Right at the end do nothing", findField, "ab", true,
         {keyLeft, keyLeft, 'x', keyEnd, keyRight, keyRight, 'y', keyEnter}, "xaby"},
        {"Backspace deletes before the cursor", findField, "abcd", true,
         {keyEnd, keyBackspace, keyLeft, keyBackspace, keyEnter}, "ac"},
        {"Backspace at index 0 does nothing", findField, "abc", true, {keyBackspace, 'x', keyEnter},
         "xabc"},
        {"Del and Ctrl+G delete under the cursor", findField, "abcd", true,
         {keyRight, keyDel, keyCtrlG, keyEnter}, "ad"},
        {"Del after the end does nothing", findField, "abcd", true, {keyEnd, keyDel, keyEnter},
         "abcd"},
        {"Ctrl+Y empties, typing goes on", findField, "abc", true,
         {keyRight, keyCtrlY, 'z', keyEnter}, "z"},
        {"End and Backspace on an empty text", findField, "", true,
         {keyEnd, keyBackspace, keyDel, keyEnter}, ""},
        {"control characters and extended keys change nothing", findField, "abc", true,
         {2, 3, 10, 11, 12, 14, 26, 28, 31, 329, 337, 315, 384, 'x', keyEnter}, "xabc"},
        {"characters 127 and 128 to 255 are typed", findField, "", true,
         {127, 128, 224, 255, keyEnter}, "\x7f\x80\xe0\xff"},
        {"the Mode field refuses what its set lacks", modeField, "", true,
         {'x', 'D', 'A', 'd', 'W', 'i', keyEnter}, "DdW"},
        {"insert into a full text is refused", modeField, "dw", true,
         {keyRight, 'i', ' ', 'I', keyEnter}, "diw"},
        {"a blank is admitted by the Mode set", modeField, "", true, {' ', 'i', keyEnter}, " i"},
        {"overwrite replaces, then appends", findField, "abc", false,
         {keyRight, 'x', 'y', 'z', keyEnter}, "axyz"},
        {"overwrite: the filling character keeps the cursor", modeField, "dw", false,
         {keyEnd, 'i', 'D', 'W', keyEnter}, "dwW"},
        {"a long caller text is cut to M", pathField, patternText(120), true, {keyEnter},
         patternText(96)},
    };
    // clang-format on
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew for each row, so that a row does not depend on the mode the one before it ended
        // in.
        pc::fake::setShiftFlags(c.insertOn ? 0x80 : 0x00);
        EditRun run = runEdit(*win, c.field, c.initial, c.keys);
        EXPECT_EQ(run.key, c.keys.back());
        EXPECT_EQ(run.text, c.expected);
        // An empty queue shows that no earlier key ended the edit.
        EXPECT_EQ(pc::fake::keysLeft(), 0u);
    }
}

TEST_F(FieldEditorTest, EveryEndKeyEndsAndOnlyEscKeepsTheCallersText) {
    const int endKeys[] = {keyEnter, keyTab, keyCtrlX, keyDown, keyShiftTab, keyUp, keyCtrlE, keyEsc};
    for (int key : endKeys) {
        // Right, x and Del turn "abc" into "axbc" and then "axc". That needs insert mode:
        // overwriting would put x on the b, and Del would then take the c.
        SCOPED_TRACE(key);
        // A key left over after the end key must stay unread.
        EditRun run = runEdit(*win, findField, "abc", {keyRight, 'x', keyDel, key, 'q'});
        EXPECT_EQ(run.key, key);
        EXPECT_EQ(run.text, key == keyEsc ? "abc" : "axc");
        // Only q may be left. The loop below drains it, since otherwise the next pass would read
        // it as its first key and lose the value "abc".
        EXPECT_EQ(pc::fake::keysLeft(), 1u);
        while (pc::fake::keysLeft() > 0) pc::readKeystroke();
        // The field is blank in the window's attr either way, on the screen and
        // in the window's buffer.
        EXPECT_EQ(textIn(*win, findField.column, findField.row, findField.width), blanks(findField.width));
        // Read cell by cell because the text comparison above says nothing about attributes or the
        // window's buffer.
        for (uint16_t i = 0; i < findField.width; ++i) {
            ASSERT_EQ(attrIn(*win, findField.column + i, findField.row), dialogAttr);
            ASSERT_EQ(bufferCell(*win, findField.column + i, findField.row).character, ' ');
        }
    }
}

TEST_F(FieldEditorTest, EscLeavesALongCallerTextWhole) {
    std::string long120 = patternText(120);
    // The value is longer than the field's 96 characters and Ctrl+Y empties the edited text, yet
    // neither the cut nor the emptying may reach the caller's buffer when Esc ends the edit.
    EditRun run = runEdit(*win, pathField, long120, {keyEnd, 'x', keyCtrlY, keyEsc});
    EXPECT_EQ(run.text, long120);
}

TEST_F(FieldEditorTest, StartShowsTheTextCutToTheFieldAndBlanksAfterIt) {
    // Old characters in another attribute fill the field first, so any cell the editor fails to
    // redraw shows up in cells or plainAttr.
    win->putString(9, 6, 0x1B, std::string(70, 'Q').c_str());
    EditRun run = runEdit(*win, pathField, "ab", {keyEnter});
    ASSERT_EQ(run.shown.size(), 1u);
    EXPECT_EQ(run.shown[0].cells, "ab" + blanks(68));
    EXPECT_TRUE(run.shown[0].plainAttr);
    EXPECT_EQ(run.shown[0].cursorCol, 9);
    EXPECT_EQ(run.shown[0].cursorRow, 6);

    run = runEdit(*win, pathField, patternText(120), {keyEnter});
    // The view starts at the first character, not at the end of the text: 70 of the 96 kept
    // characters are visible.
    EXPECT_EQ(run.shown[0].cells, patternText(70));
}

TEST_F(FieldEditorTest, FirstTypedKeyEmptiesTheShownValue) {
    EditRun run = runEdit(*win, findField, "hello", {'x', keyEnter});
    ASSERT_EQ(run.shown.size(), 2u);
    EXPECT_EQ(run.shown[0].cells, "hello" + blanks(54));
    EXPECT_EQ(run.shown[1].cells, "x" + blanks(58));
    EXPECT_TRUE(run.shown[1].plainAttr);
    // Column 9 is the field's first cell; after one character the cursor stands one further.
    EXPECT_EQ(run.shown[1].cursorCol, 10);
    // putSlice hides the cursor while it writes; it must be visible again.
    EXPECT_NE(pc::fake::cursorShape() & pc::cursorShapeHidden, pc::cursorShapeHidden);
}

TEST_F(FieldEditorTest, NinetySixCharactersScrollThePathField) {
    std::string typed = patternText(100);
    Keys keys;
    for (char ch : typed) keys.push_back(static_cast<unsigned char>(ch));
    keys.push_back(keyEnter);
    EditRun run = runEdit(*win, pathField, "", keys);
    // One state for each of the 100 characters and one before Enter.
    ASSERT_EQ(run.shown.size(), 101u);
    // shown[k]: after k characters.
    EXPECT_EQ(run.shown[69].cursorCol, 9 + 69);
    // 69 characters leave the last of the 70 cells blank for the cursor, so nothing has scrolled
    // yet.
    EXPECT_EQ(run.shown[69].cells, typed.substr(0, 69) + " ");
    for (int k = 70; k <= 96; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(run.shown[k].cursorCol, 9 + 69);
        // One character scrolled off per key; the cursor stands after the text
        // until the 96th character, then on it.
        int first = k - 69 - (k == 96 ? 1 : 0);
        // At k=70 the view starts at index 1 and holds 69 characters and a blank; at k=95 it
        // starts at 26 in the same way. At k=96 it stays at 26 and all 70 cells are filled,
        // because a full text has no place after its end for the cursor.
        std::string view = typed.substr(first, k - first);
        view.resize(70, ' ');
        EXPECT_EQ(run.shown[k].cells, view);
    }
    // Characters 27 to 96 are shown; 97 to 100 were refused.
    EXPECT_EQ(run.shown[100].cells, typed.substr(26, 70));
    EXPECT_EQ(run.shown[100].cursorCol, 9 + 69);
    EXPECT_EQ(run.text, typed.substr(0, 96));
}

// Width and maximum are both 59 here. A cursor after the 59th character would need a 60th cell, so
// on a full text it rests on the last character and the view can stay at index 0.
TEST_F(FieldEditorTest, FullFindFieldNeverScrolls) {
    std::string typed = patternText(59);
    Keys keys;
    for (char ch : typed) keys.push_back(static_cast<unsigned char>(ch));
    keys.push_back('!');
    keys.push_back(keyHome);
    keys.push_back(keyEnd);
    keys.push_back(keyEnter);
    EditRun run = runEdit(*win, findField, "", keys);
    EXPECT_EQ(run.shown[59].cursorCol, 9 + 58);
    EXPECT_EQ(run.shown[59].cells, typed);
    EXPECT_EQ(run.shown[60].cells, typed);  // '!' refused
    // States 61 and 62 follow Home and End; End too goes to the last character, not past it.
    EXPECT_EQ(run.shown[61].cursorCol, 9);
    EXPECT_EQ(run.shown[62].cursorCol, 9 + 58);
    EXPECT_EQ(run.shown[62].cells, typed);
    EXPECT_EQ(run.text, typed);
}

TEST_F(FieldEditorTest, OverwriteOnAFullTextKeepsReplacingTheLastCharacter) {
    pc::fake::setShiftFlags(0);
    std::string full = patternText(59);
    // End counts as the first key, so a does not empty the value. The cursor cannot advance beyond
    // index 58, and b therefore replaces the a just typed.
    EditRun run = runEdit(*win, findField, full, {keyEnd, 'a', 'b', keyEnter});
    for (size_t k = 1; k <= 3; ++k) EXPECT_EQ(run.shown[k].cursorCol, 9 + 58);
    EXPECT_EQ(run.shown[2].cells, full.substr(0, 58) + "a");
    EXPECT_EQ(run.shown[3].cells, full.substr(0, 58) + "b");
    EXPECT_EQ(run.text, full.substr(0, 58) + "b");
}

TEST_F(FieldEditorTest, InsertInTheLastColumnFillsTheTextAndAdvancesTheView) {
    std::string text = patternText(95);
    // Starting at index 0, 69 Rights bring the cursor to the last column without scrolling, and
    // the first of them keeps the value from being replaced.
    Keys keys(69, keyRight);
    keys.push_back('!');
    keys.push_back(keyEnter);
    EditRun run = runEdit(*win, pathField, text, keys);
    EXPECT_EQ(run.shown[69].cursorCol, 9 + 69);
    EXPECT_EQ(run.shown[69].cells, text.substr(0, 70));
    std::string expected = text.substr(0, 69) + "!" + text.substr(69);
    // The 96th character moves the cursor to index 70, which lies outside a view starting at 0.
    // The view moves to index 1, and 70 - 1 keeps the cursor in column 69 of the field.
    EXPECT_EQ(run.shown[70].cursorCol, 9 + 69);
    EXPECT_EQ(run.shown[70].cells, expected.substr(1, 70));
    EXPECT_EQ(run.text, expected);
}

TEST_F(FieldEditorTest, BackspaceWhileScrolledKeepsTheCursorColumn) {
    std::string text = patternText(80);
    EditRun run = runEdit(*win, pathField, text, {keyEnd, keyBackspace, keyBackspace, keyEnter});
    // After End: characters 11..80 in view, the cursor after them.
    EXPECT_EQ(run.shown[1].cells, text.substr(11) + " ");
    // Text end and view start drop together: 80 - 11, 79 - 10 and 78 - 9 are all 69, so the cursor
    // does not move on the screen.
    EXPECT_EQ(run.shown[1].cursorCol, 9 + 69);
    // Each Backspace brings one more character into sight at the left.
    EXPECT_EQ(run.shown[2].cells, text.substr(10, 69) + " ");
    EXPECT_EQ(run.shown[2].cursorCol, 9 + 69);
    EXPECT_EQ(run.shown[3].cells, text.substr(9, 69) + " ");
    EXPECT_EQ(run.shown[3].cursorCol, 9 + 69);
    EXPECT_EQ(run.text, text.substr(0, 78));
}

TEST_F(FieldEditorTest, BackspaceUnscrolledMovesTheCursorLeft) {
    // The cursor goes to index 4, then 3; Backspace takes the c at index 2 and leaves the cursor
    // there, as there is nothing hidden at the left to bring back.
    EditRun run = runEdit(*win, pathField, "abcd", {keyEnd, keyLeft, keyBackspace, keyEnter});
    EXPECT_EQ(run.shown[3].cells, "abd" + blanks(67));
    EXPECT_EQ(run.shown[3].cursorCol, 9 + 2);
}

TEST_F(FieldEditorTest, DelWhileScrolledThenEndShowsTheWholeText) {
    std::string text = patternText(90);
    Keys keys = {keyEnd};
    // End on 90 characters puts the view start at 21, and 69 Lefts take the cursor from 90 to 21,
    // the first visible character.
    keys.insert(keys.end(), 69, keyLeft);  // to the field's first column, view still scrolled
    keys.insert(keys.end(), 21, keyDel);   // 69 characters left
    keys.push_back(keyEnd);
    keys.push_back(keyEnter);
    EditRun run = runEdit(*win, pathField, text, keys);
    size_t atFirstColumn = 1 + 69;
    EXPECT_EQ(run.shown[atFirstColumn].cursorCol, 9);
    EXPECT_EQ(run.shown[atFirstColumn].cells, text.substr(21) + " ");
    // The 21 Dels remove indexes 21 to 41. Of the 69 characters left, 48 lie in the view, which
    // makes 22 blanks.
    std::string left = text.substr(0, 21) + text.substr(42);
    size_t afterDel = atFirstColumn + 21;
    // Del does not scroll: the view keeps starting at index 21.
    EXPECT_EQ(run.shown[afterDel].cells, left.substr(21) + blanks(22));
    EXPECT_EQ(run.shown[afterDel].cursorCol, 9);
    // With 69 characters the text and the cursor after it fit in 70 cells, so End brings the view
    // back to index 0.
    EXPECT_EQ(run.shown[afterDel + 1].cells, left + " ");
    EXPECT_EQ(run.shown[afterDel + 1].cursorCol, 9 + 69);
    EXPECT_EQ(run.text, left);
}

TEST_F(FieldEditorTest, MaximumBeyondTheWorkAreaIsHeldToIt) {
    std::string text = patternText(300);
    // A maximum of 300 is asked for, but the text is cut to 255. It is then full, so End stops on
    // its last character in the last column and x is refused.
    EditRun run = runEdit(*win, FieldAt{2, 2, 60, 300, "all"}, text, {keyEnd, 'x', keyEnter});
    EXPECT_EQ(run.text, text.substr(0, 255));
    EXPECT_EQ(run.shown[1].cursorCol, 2 + 59);
}

TEST_F(FieldEditorTest, WidthAboveTheMaximumIsHeldToIt) {
    // Ten cells for a three-character text: only three cells belong to the field.
    win->putString(2, 3, 0, "..........");
    // The recorded cells would span all ten columns, dots included, so the check reads the window
    // after the edit instead: three cells blanked, seven dots untouched. The fourth character, d,
    // finds the text full.
    EditRun run = runEdit(*win, FieldAt{2, 3, 10, 3, "all"}, "", {'a', 'b', 'c', 'd', keyEnter});
    EXPECT_EQ(run.text, "abc");
    EXPECT_EQ(textIn(*win, 2, 3, 10), "   .......");
}

}  // namespace
}  // namespace input
