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
#include "tests/support/field_editor_model.h"
#include "tests/support/fuzz_input.h"
#include "window/window.h"

namespace input {
namespace {

using base::String;
using window::frameSingle;
using window::Window;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "field editor: %s\n", what);
    std::abort();
}

// Keys worth pressing: the editing keys often, anything else now and then.
const int editingKeys[] = {keyLeft, keyCtrlS,   keyRight,     keyCtrlD,   keyHome,    keyCtrlA,
                           keyEnd,  keyCtrlF,   keyBackspace, keyDel,     keyCtrlG,   keyCtrlY,
                           keyIns,  256 + 0x49, 256 + 0x51,   256 + 0x3B, 256 + 0x59, 256 + 0x0F};

int keyFrom(uint8_t a, uint8_t b) {
    switch (a % 4) {
    case 0: return editingKeys[b % (sizeof editingKeys / sizeof editingKeys[0])];
    case 1: return 'a' + b % 26;      // in the Mode field's set or not
    case 2: return b == 0 ? 'x' : b;  // any character or control key
    default: return 256 + b;          // any extended key
    }
}

const char* const allowedSets[] = {"all", "DdWw Ii", "0123456789", "all"};

int editOnce(const uint8_t* data, size_t size) {
    support::FuzzInput in(data, size);
    support::FieldEditorModel model{};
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
    while (in.left() >= 2 && keys.size() < 2000) {
        uint8_t a = in.byte();
        int key = keyFrom(a, in.byte());
        if (support::FieldEditorModel::endsEdit(key)) continue;  // only the last key ends the edit
        keys.push_back(key);
    }
    int lastKey = (size & 1) ? keyEsc : keyEnter;
    keys.push_back(lastKey);

    pc::fake::reset();
    pc::fake::setShiftFlags(model.insert ? 0x80 : 0x00);
    base::screenModuleInit();
    window::windowModuleInit();
    Window* window = new Window(1, 3, 80, 9, 0x17, 0x17, frameSingle, String(""), 0);
    window->show();
    for (int k : keys) pc::fake::pushKeyCode(k);

    model.text = initial.substr(0, static_cast<size_t>(model.maxLength));
    size_t pressed = 0;
    pc::fake::onKeyRead([&] {
        if (pressed > 0) model.apply(keys[pressed - 1]);
        ++pressed;
        std::string broken = model.broken();
        if (!broken.empty()) fail(("model: " + broken).c_str());
        const std::string view = model.view();
        for (int i = 0; i < model.width; ++i) {
            uint16_t screenColumn = static_cast<uint16_t>(window->col + column + i - 1);
            uint16_t screenRow = static_cast<uint16_t>(window->row + row - 1);
            uint8_t want = static_cast<uint8_t>(view[static_cast<size_t>(i)]);
            if (pc::fake::charAt(screenColumn, screenRow) != want) fail("field shows other characters");
            if (pc::fake::attrAt(screenColumn, screenRow) != 0x17)
                fail("field cell not in the window's attribute");
        }
        if (pc::fake::cursorColumn() != window->col + column + model.fieldColumn() - 2) fail("cursor column");
        if (pc::fake::cursorRow() != window->row + row - 2) fail("cursor row");
    });

    // The caller's buffer: the text, then a guard that must stay as it was.
    char buffer[600];
    std::memset(buffer, 0x7E, sizeof buffer);
    std::memcpy(buffer, initial.c_str(), initial.size() + 1);
    char before[sizeof buffer];
    std::memcpy(before, buffer, sizeof buffer);

    int16_t result = editField(*window, buffer, column, row, model.allowed.c_str(),
                               static_cast<uint16_t>(model.width), static_cast<uint16_t>(model.maxLength));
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
    window::windowModuleFini();
    base::screenModuleFini();
    return 0;
}

}  // namespace
}  // namespace input

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return input::editOnce(data, size);
}
