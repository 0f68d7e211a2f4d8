// Long random key sequences against a plain model of the editor: after every
// key the screen must show what the model says and the model must keep the
// editor's invariants.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "input/field_editor.h"
#include "input/keyboard.h"
#include "input_fixture.h"
#include "tests/support/field_editor_model.h"

namespace input {
namespace {

// Out of 100 rolls, 50 give text, 40 editing keys, 4 Ins, 1 Ctrl+Y and 5 codes that must change
// nothing. Ctrl+Y empties the text, so a much larger share of it would keep texts too short to
// fill or scroll the wide shapes.
int randomKey(std::mt19937& rng, const std::string& allowed) {
    static const int editing[] = {keyLeft, keyCtrlS, keyRight,     keyCtrlD, keyHome, keyCtrlA,
                                  keyEnd,  keyCtrlF, keyBackspace, keyDel,   keyCtrlG};
    static const int ignored[] = {2, 3, 10, 12, 26, 31, 329, 337, 315, 384, 256 + 0x4C};
    int roll = static_cast<int>(rng() % 100);
    if (roll < 50) {
        if (allowed == "all") {
            // Mostly letters; now and then anything from 32 to 255.
            if (rng() % 4 == 0) return 32 + static_cast<int>(rng() % 224);
            return 'a' + static_cast<int>(rng() % 26);
        }
        // Seven of these ten characters are in the restricted set; X, x and q are not, so refusals
        // get exercised too. The -1 keeps the terminating NUL from being drawn as a key.
        static const char near[] = "DdWw IiXxq";
        return static_cast<unsigned char>(near[rng() % (sizeof near - 1)]);
    }
    if (roll < 90) return editing[rng() % (sizeof editing / sizeof editing[0])];
    if (roll < 94) return keyIns;
    if (roll < 95) return keyCtrlY;
    return ignored[rng() % (sizeof ignored / sizeof ignored[0])];
}

// Where maxLength exceeds width the field has to scroll; where they are equal a full text just
// fits.
struct Shape {
    uint16_t width;
    uint16_t maxLength;
    const char* allowed;
};

class FieldEditorRandomTest : public InputTest {};

TEST_F(FieldEditorRandomTest, EveryKeyKeepsTheInvariantsAndTheDisplayRule) {
    const Shape shapes[] = {{1, 1, "all"},   {1, 4, "all"},    {3, 3, "DdWw Ii"},
                            {5, 12, "all"},  {20, 255, "all"}, {59, 59, "all"},
                            {70, 96, "all"}, {77, 77, "all"},  {4, 9, "DdWw Ii"}};
    const uint16_t column = 2;
    const uint16_t row = 5;
    for (const Shape& shape : shapes) {
        for (unsigned seed = 1; seed <= 4; ++seed) {
            std::ostringstream where;
            where << "W=" << shape.width << " M=" << shape.maxLength << " seed=" << seed;
            SCOPED_TRACE(where.str());
            // Seeding from the seed and the maximum gives each shape its own sequence and makes a
            // failure repeatable from the trace line.
            std::mt19937 rng(seed * 7919u + shape.maxLength);

            support::FieldEditorModel model{shape.width, shape.maxLength, shape.allowed};
            // The model and the faked shift flag must start in the same mode, or they part at the
            // first character typed into existing text. Odd seeds insert, even seeds overwrite.
            model.insert = seed % 2 == 1;
            pc::fake::setShiftFlags(model.insert ? 0x80 : 0x00);

            std::string initial;
            // Lengths run from 0 to M+5, so some values are too long: with M=3 up to 8 characters.
            // The model starts from the cut text, while initial stays whole for the Esc check.
            size_t initialLength = rng() % (shape.maxLength + 6u);
            for (size_t i = 0; i < initialLength; ++i) initial += static_cast<char>('A' + rng() % 26);
            model.text = initial.substr(0, shape.maxLength);

            std::vector<int> keys;
            for (int i = 0; i < 1500; ++i) keys.push_back(randomKey(rng, shape.allowed));
            int endKey = seed == 4 ? keyEsc : keyEnter;
            keys.push_back(endKey);
            for (int k : keys) pc::fake::pushKeyCode(k);

            size_t reads = 0;
            bool failed = false;
            pc::fake::onKeyRead([&] {
                // The hook runs before key number reads is taken, so the screen shows the effect
                // of the key before it. The first call therefore applies nothing, and the end key
                // never reaches the model.
                if (reads > 0) model.apply(keys[reads - 1]);
                size_t index = reads++;
                // After the first mismatch the model and the count still advance, so only that one
                // is reported and the check on reads stays meaningful.
                if (failed) return;
                std::ostringstream state;
                state << "before key " << index << " (after key " << (index > 0 ? keys[index - 1] : 0)
                      << "), text \"" << model.text << "\" pos " << model.pos << " first " << model.first;
                std::string broken = model.broken();
                std::string screen;
                bool attrsRight = true;
                bool bufferRight = true;
                for (uint16_t i = 0; i < shape.width; ++i) {
                    uint8_t ch = charIn(*win, column + i, row);
                    screen += static_cast<char>(ch);
                    if (attrIn(*win, column + i, row) != dialogAttr) attrsRight = false;
                    const Cell& cell = bufferCell(*win, column + i, row);
                    if (cell.character != ch || cell.attr != dialogAttr) bufferRight = false;
                }
                uint16_t cursorCol = cursorColIn(*win);
                uint16_t cursorRow = cursorRowIn(*win);
                int expectedCol = column + model.fieldColumn();
                if (!broken.empty() || screen != model.view() || !attrsRight || !bufferRight ||
                    cursorCol != expectedCol || cursorRow != row || win->cursorCol != expectedCol) {
                    failed = true;
                    ADD_FAILURE() << state.str() << "\n  invariants: " << (broken.empty() ? "ok" : broken)
                                  << "\n  screen \"" << screen << "\"\n  model  \"" << model.view()
                                  << "\"\n  attrs " << attrsRight << " buffer " << bufferRight << " cursor "
                                  << cursorCol << "," << cursorRow << " expected " << expectedCol << ","
                                  << row;
                }
            });

            // The longest initial text is 255 + 5 characters, which fits with its NUL.
            char buffer[300];
            std::memcpy(buffer, initial.c_str(), initial.size() + 1);
            int16_t key = editField(*win, buffer, column, row, shape.allowed, shape.width, shape.maxLength);
            // The hook refers to locals of this pass, so it must be removed before they go out of
            // scope.
            pc::fake::onKeyRead({});
            EXPECT_EQ(reads, keys.size());
            EXPECT_EQ(key, endKey);
            // Esc must give back the initial text even where it is longer than M; Enter returns
            // the edited one.
            EXPECT_EQ(std::string(buffer), endKey == keyEsc ? initial : model.text);
            EXPECT_EQ(textIn(*win, column, row, shape.width), std::string(shape.width, ' '));
            if (failed) return;
        }
    }
}

}  // namespace
}  // namespace input
