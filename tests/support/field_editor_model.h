// A plain model of the line field editor's rules, kept apart from the editor
// itself so random key runs (the unit test and the fuzz target) can check it
// key by key: the text, the cursor and the first character in view.
#pragma once

#include <string>

#include "input/keyboard.h"

namespace support {

struct FieldEditorModel {
    int width;      // W
    int maxLength;  // M
    std::string allowed;
    std::string text;
    int pos = 0;    // index of the character under the cursor, or the length
    int first = 0;  // index of the first character in view
    bool firstKey = true;
    bool insert = true;

    // The keys that end an edit; every other key is applied.
    static bool endsEdit(int key) {
        switch (key) {
        case input::keyEnter:
        case input::keyTab:
        case input::keyCtrlX:
        case input::keyDown:
        case input::keyShiftTab:
        case input::keyUp:
        case input::keyCtrlE:
        case input::keyEsc: return true;
        default: return false;
        }
    }

    bool admits(int c) const {
        return allowed == "all" || allowed.find(static_cast<char>(c)) != std::string::npos;
    }

    void apply(int key) {
        int length = static_cast<int>(text.size());
        bool wasFirst = firstKey;
        firstKey = false;
        switch (key) {
        case input::keyIns: insert = !insert; return;
        case input::keyLeft:
        case input::keyCtrlS:
            if (pos > 0) back();
            return;
        case input::keyRight:
        case input::keyCtrlD:
            if (pos < length && pos < maxLength - 1) forward();
            return;
        case input::keyHome:
        case input::keyCtrlA: pos = first = 0; return;
        case input::keyEnd:
        case input::keyCtrlF:
            if (length == 0) return;
            pos = length == maxLength ? length - 1 : length;
            first = pos > width - 1 ? pos - width + 1 : 0;
            return;
        case input::keyBackspace:
            if (pos == 0) return;
            text.erase(static_cast<size_t>(pos - 1), 1);
            --pos;
            if (first > 0) --first;
            return;
        case input::keyDel:
        case input::keyCtrlG:
            if (pos < length) text.erase(static_cast<size_t>(pos), 1);
            return;
        case input::keyCtrlY:
            text.clear();
            pos = first = 0;
            return;
        default: break;
        }
        if (key < 32 || key > 255 || !admits(key)) return;
        // Typing over a shown value replaces it.
        if (wasFirst) {
            text.clear();
            pos = first = 0;
        }
        char c = static_cast<char>(key);
        if (insert) {
            if (static_cast<int>(text.size()) == maxLength) return;
            text.insert(text.begin() + pos, c);
        } else if (pos == static_cast<int>(text.size())) {
            text.push_back(c);
        } else {
            text[static_cast<size_t>(pos)] = c;
        }
        // The character that fills the text keeps the cursor on itself.
        if (pos < maxLength - 1) forward();
    }

    // The cursor's place inside the field, 0 for its first cell.
    int fieldColumn() const { return pos - first; }

    // What the field's W cells show.
    std::string view() const {
        std::string v;
        for (int i = 0; i < width; ++i) {
            size_t index = static_cast<size_t>(first + i);
            v += index < text.size() ? text[index] : ' ';
        }
        return v;
    }

    // Empty when the invariants hold, else the first that does not.
    std::string broken() const {
        int length = static_cast<int>(text.size());
        if (length > maxLength) return "length above M";
        if (pos < 0 || pos > length) return "cursor outside the text";
        if (pos > maxLength - 1) return "cursor after a full text";
        if (first < 0 || first > maxLength - width) return "view start out of range";
        if (fieldColumn() < 0 || fieldColumn() > width - 1) return "cursor outside the field";
        return "";
    }

private:
    void forward() {
        ++pos;
        // At the last column the view scrolls instead.
        if (pos - first > width - 1) ++first;
    }
    void back() {
        --pos;
        if (pos < first) --first;
    }
};

}  // namespace support
