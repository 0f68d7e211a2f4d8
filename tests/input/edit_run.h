// Runs one field edit on scripted keys and records what the field showed
// each time the editor waited for a key.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "input/field_editor.h"
#include "input_fixture.h"

namespace input {

struct FieldAt {
    uint16_t column;
    uint16_t row;
    uint16_t width;
    uint16_t maxLength;
    const char* allowed;
};

// The dialog's fields.
inline constexpr FieldAt findField{9, 2, 59, 59, "all"};
inline constexpr FieldAt pathField{9, 6, 70, 96, "all"};
inline constexpr FieldAt modeField{9, 8, 3, 3, "DdWw Ii"};

struct Shown {
    std::string cells;   // the field's characters on the screen
    bool plainAttr;      // every field cell in the window's attr
    uint16_t cursorCol;  // window-relative
    uint16_t cursorRow;
};

struct EditRun {
    int16_t key = 0;
    std::string text;          // the caller's buffer afterwards
    std::vector<Shown> shown;  // shown[k]: before key k was read
};

inline EditRun runEdit(Window& w, const FieldAt& f, const std::string& initial,
                       const std::vector<int>& keys) {
    for (int k : keys) pc::fake::pushKeyCode(k);
    EditRun run;
    pc::fake::onKeyRead([&] {
        Shown s;
        s.plainAttr = true;
        for (uint16_t i = 0; i < f.width; ++i) {
            s.cells += static_cast<char>(InputTest::charIn(w, f.column + i, f.row));
            if (InputTest::attrIn(w, f.column + i, f.row) != w.attr) s.plainAttr = false;
        }
        s.cursorCol = InputTest::cursorColIn(w);
        s.cursorRow = InputTest::cursorRowIn(w);
        run.shown.push_back(s);
    });
    char buffer[512];
    std::memset(buffer, '#', sizeof buffer);
    std::memcpy(buffer, initial.c_str(), initial.size() + 1);
    run.key = editField(w, buffer, f.column, f.row, f.allowed, f.width, f.maxLength);
    pc::fake::onKeyRead({});
    run.text = buffer;
    return run;
}

// n distinct-looking printable characters, the i-th being pattern(i).
inline char pattern(int i) { return static_cast<char>('0' + i % 75); }
inline std::string patternText(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += pattern(i);
    return s;
}
inline std::string blanks(size_t n) { return std::string(n, ' '); }

}  // namespace input
