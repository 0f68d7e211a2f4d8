#include "input/field_editor.h"

#include <cstring>

#include "input/keyboard.h"
#include "window/window.h"

namespace input {

namespace {

// The work area holds a whole text and its terminator.
constexpr int workSize = textBufferSize;

struct FieldEdit {
    window::Window* window;
    uint16_t column;
    uint16_t row;
    int width;      // W
    int maxLength;  // M
    char text[workSize];
    int length;    // L
    int textPos;   // index of the character under the cursor, or L
    int fieldPos;  // column of the cursor inside the field
    // What the field's cells show now, so that only changed cells are
    // rewritten.
    char shown[workSize];
};

int firstShown(const FieldEdit& e) { return e.textPos - e.fieldPos; }

// Writes field positions from..to (inclusive) of `cells` in the window's attr.
void writeCells(FieldEdit& e, const char* cells, int from, int to) {
    char run[workSize];
    int n = to - from + 1;
    std::memcpy(run, cells + from, static_cast<size_t>(n));
    run[n] = 0;
    e.window->putSlice(e.column, e.row, static_cast<uint16_t>(from), static_cast<uint16_t>(to + 1), run, 0);
    std::memcpy(e.shown + from, cells + from, static_cast<size_t>(n));
}

// What the field must show by the display rule: the text from firstShown on,
// then blanks.
void viewCells(const FieldEdit& e, char* cells) {
    int first = firstShown(e);
    for (int i = 0; i < e.width; ++i) {
        int index = first + i;
        cells[i] = index < e.length ? e.text[index] : ' ';
    }
}

// Brings the field in line with the display rule, rewriting the run of cells
// from the first to the last one that differs.
void showField(FieldEdit& e) {
    char cells[workSize];
    viewCells(e, cells);
    int from = 0;
    while (from < e.width && cells[from] == e.shown[from]) ++from;
    if (from == e.width) return;
    int to = e.width - 1;
    while (cells[to] == e.shown[to]) --to;
    writeCells(e, cells, from, to);
}

void showWholeField(FieldEdit& e) {
    if (e.width == 0) return;
    char cells[workSize];
    viewCells(e, cells);
    writeCells(e, cells, 0, e.width - 1);
}

void advance(FieldEdit& e) {
    ++e.textPos;
    // At the last column the view scrolls instead: firstShown grows with textPos.
    if (e.fieldPos < e.width - 1) ++e.fieldPos;
}

void stepBack(FieldEdit& e) {
    --e.textPos;
    if (e.fieldPos > 0) --e.fieldPos;
}

void removeAt(FieldEdit& e, int index) {
    std::memmove(e.text + index, e.text + index + 1, static_cast<size_t>(e.length - index));
    --e.length;
}

void typeCharacter(FieldEdit& e, uint8_t c, const char* allowedSet, bool firstKey) {
    if (!charAllowed(c, allowedSet)) return;
    if (firstKey) {
        // Typing over a shown value replaces it.
        e.length = 0;
        e.text[0] = 0;
        e.textPos = 0;
        e.fieldPos = 0;
    }
    if (e.maxLength == 0) return;
    if (shiftState(shiftInsert) != 0) {
        if (e.length == e.maxLength) return;
        std::memmove(e.text + e.textPos + 1, e.text + e.textPos,
                     static_cast<size_t>(e.length - e.textPos + 1));
        e.text[e.textPos] = static_cast<char>(c);
        ++e.length;
    } else {
        if (e.textPos == e.length) {
            ++e.length;
            e.text[e.length] = 0;
        }
        e.text[e.textPos] = static_cast<char>(c);
    }
    // The character that fills the text keeps the cursor on itself.
    if (e.textPos < e.maxLength - 1) advance(e);
}

bool endsEdit(int16_t key) {
    switch (key) {
    case keyEnter:
    case keyTab:
    case keyCtrlX:
    case keyDown:
    case keyShiftTab:
    case keyUp:
    case keyCtrlE:
    case keyEsc: return true;
    default: return false;
    }
}

void handleKey(FieldEdit& e, int16_t key, const char* allowedSet, bool firstKey) {
    switch (key) {
    case keyLeft:
    case keyCtrlS:
        if (e.textPos > 0) stepBack(e);
        break;
    case keyRight:
    case keyCtrlD:
        if (e.textPos < e.length && e.textPos < e.maxLength - 1) advance(e);
        break;
    case keyHome:
    case keyCtrlA:
        e.textPos = 0;
        e.fieldPos = 0;
        break;
    case keyEnd:
    case keyCtrlF:
        if (e.length == 0) break;
        e.textPos = e.length == e.maxLength ? e.length - 1 : e.length;
        e.fieldPos = e.textPos <= e.width - 1 ? e.textPos : e.width - 1;
        break;
    case keyBackspace:
        if (e.textPos == 0) break;
        removeAt(e, e.textPos - 1);
        // Scrolled: the cursor keeps its column and one more character
        // comes into sight at the left.
        if (firstShown(e) == 0) --e.fieldPos;
        --e.textPos;
        break;
    case keyDel:
    case keyCtrlG:
        if (e.textPos < e.length) removeAt(e, e.textPos);
        break;
    case keyCtrlY:
        e.length = 0;
        e.text[0] = 0;
        e.textPos = 0;
        e.fieldPos = 0;
        break;
    default:
        if (key >= 32 && key <= 255) typeCharacter(e, static_cast<uint8_t>(key), allowedSet, firstKey);
        break;
    }
    showField(e);
}

}  // namespace

int16_t editField(window::Window& window, char* text, uint16_t column, uint16_t row, const char* allowedSet,
                  uint16_t displayWidth, uint16_t maxLength) {
    FieldEdit e;
    e.window = &window;
    e.column = column;
    e.row = row;
    // The work area bounds the text whatever the caller passes.
    e.maxLength = maxLength < workSize - 1 ? maxLength : workSize - 1;
    e.width = displayWidth < e.maxLength ? displayWidth : e.maxLength;

    e.length = 0;
    while (e.length < e.maxLength && text[e.length] != 0) {
        e.text[e.length] = text[e.length];
        ++e.length;
    }
    e.text[e.length] = 0;
    e.textPos = 0;
    e.fieldPos = 0;
    showWholeField(e);

    bool firstKey = true;
    for (;;) {
        window.moveCursor(static_cast<uint16_t>(column + e.fieldPos), row);
        int16_t key = readKey();
        bool ends = endsEdit(key);
        if (!ends) handleKey(e, key, allowedSet, firstKey);
        firstKey = false;
        if (ends) {
            char blanks[workSize];
            std::memset(blanks, ' ', static_cast<size_t>(e.width));
            if (e.width > 0) writeCells(e, blanks, 0, e.width - 1);
            if (key != keyEsc) std::memcpy(text, e.text, static_cast<size_t>(e.length) + 1);
            return key;
        }
    }
}

}  // namespace input
