// A fixed pattern drawn through Screen, then every key's code echoed, for
// the end-to-end tests to read back from a terminal emulator.
//
// Layout (1-based column, row):
//   row 1         "NORMAL" at 20, "HIGH" at 30, "ALERT" at 40 in the three
//                 screen attributes
//   rows 2..17    every attribute: attribute a at column 1 + (a & 0Fh),
//                 row 2 + (a >> 4), showing the hex digit of its low nibble
//   rows 2..6     a single-line box at columns 20..30 with a bar across row
//                 4 and a post down column 25; a double-line box at 33..43
//   rows 19..22   every byte 00h..FFh with attribute 07h: byte b at column
//                 1 + b % 64, row 19 + b / 64
//   row 24        "INS=<shiftState(shiftInsert)>;"
//   row 25        "KEY <count>=<code>;" after each key (count 4 digits)
//   80, 25        '#' in 4Fh: the bottom-right cell
// The cursor rests at column 41, row 13.
//
// Keys: q returns from the entry (status 0); x ends with status 3 through
// pc::exitProgram; h hides the cursor, v restores it; b sounds a tone of
// 1000 Hz, s one of 18 Hz (silence); c writes "Searching......", a line end
// and "Done" as console output at the cursor.
#include <cstdint>
#include <cstdio>

#include "app/startup.h"
#include "base/screen.h"
#include "input/keyboard.h"
#include "pc/pc.h"

using base::attrAlert;
using base::attrHighlight;
using base::attrNormal;
using base::Screen;
using input::readKey;
using input::shiftInsert;
using input::shiftState;
using input::tone;

namespace {

void putText(Screen& screen, uint16_t column, uint16_t row, const char* text, uint8_t attribute) {
    for (; *text; ++text, ++column) screen.putCell(column, row, static_cast<uint8_t>(*text), attribute);
}

// A box of the given corner, edge and post characters.
struct BoxChars {
    uint8_t topLeft, top, topRight, side, bottomLeft, bottomRight, leftTee, rightTee, topTee, bottomTee,
        cross;
};

void drawBox(Screen& screen, uint16_t left, uint16_t right, uint16_t top, uint16_t bottom, const BoxChars& b,
             uint8_t attribute) {
    uint16_t middleRow = static_cast<uint16_t>((top + bottom) / 2);
    uint16_t middleColumn = static_cast<uint16_t>((left + right) / 2);
    for (uint16_t c = left + 1; c < right; ++c) {
        screen.putCell(c, top, b.top, attribute);
        screen.putCell(c, bottom, b.top, attribute);
        screen.putCell(c, middleRow, b.top, attribute);
    }
    for (uint16_t r = top + 1; r < bottom; ++r) {
        screen.putCell(left, r, b.side, attribute);
        screen.putCell(right, r, b.side, attribute);
        screen.putCell(middleColumn, r, b.side, attribute);
    }
    screen.putCell(left, top, b.topLeft, attribute);
    screen.putCell(right, top, b.topRight, attribute);
    screen.putCell(left, bottom, b.bottomLeft, attribute);
    screen.putCell(right, bottom, b.bottomRight, attribute);
    screen.putCell(left, middleRow, b.leftTee, attribute);
    screen.putCell(right, middleRow, b.rightTee, attribute);
    screen.putCell(middleColumn, top, b.topTee, attribute);
    screen.putCell(middleColumn, bottom, b.bottomTee, attribute);
    screen.putCell(middleColumn, middleRow, b.cross, attribute);
}

constexpr BoxChars singleLine = {0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9, 0xC3, 0xB4, 0xC2, 0xC1, 0xC5};
constexpr BoxChars doubleLine = {0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xBC, 0xCC, 0xB9, 0xCB, 0xCA, 0xCE};

constexpr uint16_t restColumn = 41;
constexpr uint16_t restRow = 13;

void drawPattern(Screen& screen) {
    screen.clearScreen();
    putText(screen, 20, 1, "NORMAL", attrNormal());
    putText(screen, 30, 1, "HIGH", attrHighlight());
    putText(screen, 40, 1, "ALERT", attrAlert());
    const char* hex = "0123456789ABCDEF";
    for (int a = 0; a < 256; ++a)
        screen.putCell(static_cast<uint16_t>(1 + (a & 0x0F)), static_cast<uint16_t>(2 + (a >> 4)),
                       static_cast<uint8_t>(hex[a & 0x0F]), static_cast<uint8_t>(a));
    drawBox(screen, 20, 30, 2, 6, singleLine, 0x17);
    drawBox(screen, 33, 43, 2, 6, doubleLine, 0x1B);
    for (int b = 0; b < 256; ++b)
        screen.putCell(static_cast<uint16_t>(1 + b % 64), static_cast<uint16_t>(19 + b / 64),
                       static_cast<uint8_t>(b), 0x07);
    screen.putCell(80, 25, '#', 0x4F);
}

void showState(Screen& screen, unsigned count, int16_t key) {
    char line[40];
    std::snprintf(line, sizeof line, "INS=%u;    ", static_cast<unsigned>(shiftState(shiftInsert)));
    putText(screen, 1, 24, line, 0x07);
    if (count > 0) {
        std::snprintf(line, sizeof line, "KEY %04u=%d;      ", count % 10000, static_cast<int>(key));
        putText(screen, 1, 25, line, 0x07);
    }
    screen.setCursorPos(restColumn, restRow);
}

int entry(int, char**) {
    Screen screen;
    drawPattern(screen);
    showState(screen, 0, 0);
    for (unsigned count = 1;; ++count) {
        int16_t key = readKey();
        showState(screen, count, key);
        if (key == 'q') return 0;
        if (key == 'x') pc::exitProgram(3);
        if (key == 'h') screen.hideCursor();
        if (key == 'v') screen.restoreCursor();
        if (key == 'b') tone(1000, 6);
        if (key == 's') tone(18, 3);
        if (key == 'c') {
            const char text[] = "Searching......\r\nDone";
            pc::consoleWrite(text, sizeof text - 1);
        }
    }
}

}  // namespace

int main(int argc, char** argv) { app::runProgram(argc, argv, entry, app::ProgramModules{nullptr, nullptr}); }
