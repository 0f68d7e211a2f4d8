// The line field editor under random keys, against a plain model of its rules.
//
// The input chooses the field (display width, maximum length, place in the
// window, allowed set), the caller's text, the Insert toggle and then the
// keys; the edit always ends with Enter or Esc. Each time the editor waits
// for a key the field must show what the display rule says for the model's
// state, in the window's attribute, with the cursor in its column; the model
// keeps the invariants (cursor within the text and never past M - 1, view
// start within 0..M - W). At the end the key and the caller's text must be
// right, and nothing past the caller's M + 1 bytes may be touched.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/screen.h"
#include "base/string_object.h"
#include "input/field_editor.h"
#include "input/keyboard.h"
#include "pc/fake/fake.h"
#include "window/window.h"

namespace input {
namespace {

using base::String;
using wm::frameSingle;
using wm::Window;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "field editor: %s\n", what);
    std::abort();
}

struct Model {
    int width;
    int maxLength;
    std::string allowed;
    std::string text;
    int textPos = 0;
    int fieldPos = 0;
    bool firstKey = true;
    bool insert = true;

    int firstShown() const { return textPos - fieldPos; }
    bool admits(int c) const {
        return allowed == "all" || (c != 0 && allowed.find(static_cast<char>(c)) != std::string::npos);
    }
    void advance() {
        ++textPos;
        if (fieldPos < width - 1) ++fieldPos;
    }
    void stepBack() {
        --textPos;
        if (fieldPos > 0) --fieldPos;
    }
    void type(int c) {
        if (!admits(c)) return;
        if (firstKey) {
            text.clear();
            textPos = fieldPos = 0;
        }
        int length = static_cast<int>(text.size());
        if (insert) {
            if (length == maxLength) return;
            text.insert(text.begin() + textPos, static_cast<char>(c));
        } else if (textPos == length) {
            text.push_back(static_cast<char>(c));
        } else {
            text[static_cast<size_t>(textPos)] = static_cast<char>(c);
        }
        if (textPos != maxLength - 1) advance();
    }
    void apply(int key) {
        int length = static_cast<int>(text.size());
        switch (key) {
        case keyIns: insert = !insert; break;
        case keyLeft: case keyCtrlS: if (textPos > 0) stepBack(); break;
        case keyRight: case keyCtrlD: if (textPos < length && textPos < maxLength - 1) advance(); break;
        case keyHome: case keyCtrlA: textPos = fieldPos = 0; break;
        case keyEnd: case keyCtrlF:
            if (length == 0) break;
            textPos = length == maxLength ? length - 1 : length;
            fieldPos = textPos <= width - 1 ? textPos : width - 1;
            break;
        case keyBackspace:
            if (textPos == 0) break;
            text.erase(static_cast<size_t>(textPos - 1), 1);
            if (firstShown() == 0) --fieldPos;
            --textPos;
            break;
        case keyDel: case keyCtrlG:
            if (textPos < length) text.erase(static_cast<size_t>(textPos), 1);
            break;
        case keyCtrlY: text.clear(); textPos = fieldPos = 0; break;
        default:
            if (key >= 32 && key <= 255) type(key);
            break;
        }
        firstKey = false;
        int n = static_cast<int>(text.size());
        if (!(textPos >= 0 && textPos <= n && textPos <= maxLength - 1)) fail("model: cursor outside the text");
        if (!(firstShown() >= 0 && firstShown() <= maxLength - width)) fail("model: view start out of range");
        if (!(fieldPos >= 0 && fieldPos < width)) fail("model: cursor outside the field");
    }
};

bool endsEdit(int key) {
    switch (key) {
    case keyEnter: case keyTab: case keyCtrlX: case keyDown: case keyShiftTab: case keyUp:
    case keyCtrlE: case keyEsc: return true;
    default: return false;
    }
}

// Keys worth pressing: the editing keys often, anything else now and then.
const int editingKeys[] = {keyLeft, keyCtrlS, keyRight, keyCtrlD, keyHome, keyCtrlA, keyEnd,
                           keyCtrlF, keyBackspace, keyDel, keyCtrlG, keyCtrlY, keyIns,
                           256 + 0x49, 256 + 0x51, 256 + 0x3B, 256 + 0x59, 256 + 0x0F};

int keyFrom(uint8_t a, uint8_t b) {
    switch (a % 4) {
    case 0: return editingKeys[b % (sizeof editingKeys / sizeof editingKeys[0])];
    case 1: return 'a' + b % 26;  // in the Mode field's set or not
    case 2: return b == 0 ? 'x' : b;  // any character or control key
    default: return 256 + b;          // any extended key
    }
}

const char* const allowedSets[] = {"all", "DdWw Ii", "0123456789", "all"};

struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool empty() const { return at >= size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
};

int editOnce(const uint8_t* data, size_t size) {
    Input in{data, size};
    Model model;
    model.maxLength = in.byte() % 255 + 1;
    // The field fits the window's interior, columns 2..79.
    int widthLimit = model.maxLength < 78 ? model.maxLength : 78;
    model.width = in.byte() % widthLimit + 1;
    uint16_t column = static_cast<uint16_t>(2 + in.byte() % (78 - model.width + 1));
    uint16_t row = static_cast<uint16_t>(2 + in.byte() % 7);
    model.allowed = allowedSets[in.byte() % 4];
    model.insert = (in.byte() & 1) != 0;
    std::string initial;
    size_t initialLength = in.byte() % 256;
    for (size_t i = 0; i < initialLength && !in.empty(); ++i) {
        uint8_t c = in.byte();
        initial.push_back(static_cast<char>(c == 0 ? ' ' : c));
    }
    std::vector<int> keys;
    while (in.size - in.at >= 2 && keys.size() < 2000) {
        uint8_t a = in.byte();
        int key = keyFrom(a, in.byte());
        if (endsEdit(key)) continue;  // only the last key ends the edit
        keys.push_back(key);
    }
    int lastKey = (size & 1) ? keyEsc : keyEnter;
    keys.push_back(lastKey);

    pc::fake::reset();
    pc::fake::setShiftFlags(model.insert ? 0x80 : 0x00);
    base::screenModuleInit();
    wm::windowModuleInit();
    Window* window = new Window(1, 3, 80, 9, 0x17, 0x17, frameSingle, String(""), 0);
    window->show();
    for (int k : keys) pc::fake::pushKeyCode(k);

    model.text = initial.substr(0, static_cast<size_t>(model.maxLength));
    size_t pressed = 0;
    pc::fake::onKeyRead([&] {
        if (pressed > 0) model.apply(keys[pressed - 1]);
        ++pressed;
        int first = model.firstShown();
        for (int i = 0; i < model.width; ++i) {
            uint16_t screenColumn = static_cast<uint16_t>(window->col + column + i - 1);
            uint16_t screenRow = static_cast<uint16_t>(window->row + row - 1);
            size_t index = static_cast<size_t>(first + i);
            uint8_t want = index < model.text.size() ? static_cast<uint8_t>(model.text[index]) : ' ';
            if (pc::fake::charAt(screenColumn, screenRow) != want) fail("field shows other characters");
            if (pc::fake::attrAt(screenColumn, screenRow) != 0x17) fail("field cell not in the window's attribute");
        }
        if (pc::fake::cursorColumn() != window->col + column + model.fieldPos - 2) fail("cursor column");
        if (pc::fake::cursorRow() != window->row + row - 2) fail("cursor row");
    });

    // The caller's buffer: the text, then a guard that must stay as it was.
    char buffer[600];
    std::memset(buffer, 0x7E, sizeof buffer);
    std::memcpy(buffer, initial.c_str(), initial.size() + 1);
    char before[sizeof buffer];
    std::memcpy(before, buffer, sizeof buffer);

    int16_t result = editField(*window, buffer, column, row, model.allowed.c_str(), static_cast<uint16_t>(model.width), static_cast<uint16_t>(model.maxLength));
    pc::fake::onKeyRead({});
    if (pressed != keys.size()) fail("not every key was read");
    if (result != lastKey) fail("the edit ended with another key");
    if (lastKey == keyEsc) {
        if (std::memcmp(buffer, before, sizeof buffer) != 0) fail("Esc changed the caller's text");
    } else {
        if (model.text != buffer) fail("the caller's text is not the edited text");
        size_t stored = model.text.size() + 1;
        if (std::memcmp(buffer + stored, before + stored, sizeof buffer - stored) != 0)
            fail("bytes past the text were written");
    }
    for (int i = 0; i < model.width; ++i)
        if (pc::fake::charAt(static_cast<uint16_t>(window->col + column + i - 1),
                             static_cast<uint16_t>(window->row + row - 1)) != ' ')
            fail("field not blanked at the end");

    delete window;
    wm::windowModuleFini();
    base::screenModuleFini();
    return 0;
}

}  // namespace
}  // namespace input

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return input::editOnce(data, size); }
