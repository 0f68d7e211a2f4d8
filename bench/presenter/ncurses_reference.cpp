// Bytes ncurses sends for the same scenes: the same cells through a curses
// screen on a pipe-like file, cursor hidden and left where it is.
#include <curses.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "bench/presenter/scenes.h"
#include "text/cp437.h"

namespace {

// PC colour order to the terminal's.
short ansi(int pcColour) {
    // Bits 0 and 2 trade places while bits 1 and 3 stay: PC 1 becomes 4, and 6 becomes 3.
    return static_cast<short>((pcColour & 0x0A) | ((pcColour & 1) << 2) | ((pcColour & 4) >> 2));
}

// Numbers run from 1 to 128, one for each foreground and background, and leave out pair 0, which
// curses reserves. Attribute 0x17 gives 1 + 7 + 16 = 24.
short pairFor(uint8_t attribute) {
    int foreground = attribute & 0x0F, background = (attribute >> 4) & 0x07;
    short pair = static_cast<short>(1 + foreground + 16 * background);
    init_pair(pair, static_cast<short>(ansi(foreground & 7) | (foreground & 8)), ansi(background));
    return pair;
}

void show(const scenes::Page& page) {
    for (int row = 0; row < scenes::rows; ++row) {
        for (int column = 0; column < scenes::columns; ++column) {
            uint16_t cell = page.cells[row * scenes::columns + column];
            uint8_t attribute = static_cast<uint8_t>(cell >> 8);
            wchar_t glyph[2] = {static_cast<wchar_t>(text::cp437Glyphs[cell & 0xFF]), 0};
            // Character 0 would end the string at once, so it is drawn as a blank.
            if ((cell & 0xFF) == 0) glyph[0] = L' ';
            cchar_t c;
            // Bit 7 means blink, which is why pairFor takes three background bits.
            setcchar(&c, glyph, (attribute & 0x80) ? A_BLINK : A_NORMAL, pairFor(attribute), nullptr);
            mvadd_wch(row, column, &c);
        }
    }
}

}  // namespace

int main() {
    std::setlocale(LC_ALL, "");
    // Set before newterm, which takes the screen size from these variables because the output file
    // is no terminal.
    setenv("LINES", "25", 1);
    setenv("COLUMNS", "80", 1);
    std::FILE* out = std::tmpfile();
    std::FILE* in = std::fopen("/dev/null", "r");
    if (out == nullptr || in == nullptr) return 1;
    SCREEN* screen = newterm(nullptr, out, in);
    if (screen == nullptr) return 1;
    start_color();
    curs_set(0);
    leaveok(stdscr, TRUE);
    scenes::Page page;
    show(page);
    refresh();  // start-up and the clear
    std::fflush(out);
    long before = std::ftell(out);
    // The page carries over between scenes, so each refresh sends just what the scene changed. The
    // growth of the file position is its cost; results go to stdout and stay out of the count.
    for (const scenes::Scene& scene : scenes::all) {
        scene.draw(page);
        show(page);
        refresh();
        std::fflush(out);
        long after = std::ftell(out);
        std::printf("%s\t%ld\n", scene.name, after - before);
        before = after;
    }
    endwin();
    delscreen(screen);
    return 0;
}
