// A small program straight over the PC services, for the console tests:
// each mode exercises one part of the console backend.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pc/pc.h"
#include "tests/support/video_text.h"

namespace {

// The user's console as the probe found it, compared once everything else
// at exit has run (registered first, so it runs last).
struct ConsoleState {
    DWORD inputMode = 0;
    UINT outputCodePage = 0;
    CONSOLE_CURSOR_INFO cursor{};
    bool operator==(const ConsoleState& o) const {
        return inputMode == o.inputMode && outputCodePage == o.outputCodePage &&
               cursor.dwSize == o.cursor.dwSize && cursor.bVisible == o.cursor.bVisible;
    }
};

ConsoleState readState() {
    ConsoleState state;
    HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
    GetConsoleMode(in, &state.inputMode);
    CloseHandle(in);
    state.outputCodePage = GetConsoleOutputCP();
    GetConsoleCursorInfo(GetStdHandle(STD_OUTPUT_HANDLE), &state.cursor);
    return state;
}

ConsoleState before;

void compareState() {
    ConsoleState after = readState();
    std::printf(after == before ? "STATE SAME\n" : "STATE CHANGED mode %lx/%lx cp %u/%u cursor %lu/%lu\n",
                before.inputMode, after.inputMode, before.outputCodePage, after.outputCodePage,
                before.cursor.dwSize, after.cursor.dwSize);
    std::fflush(stdout);
}

// Settings of the user's that are not the defaults, so that a backend that
// put back defaults is caught.
void keepUserConsole() {
    SetConsoleOutputCP(850);
    CONSOLE_CURSOR_INFO cursor{70, TRUE};
    SetConsoleCursorInfo(GetStdHandle(STD_OUTPUT_HANDLE), &cursor);
    before = readState();
    std::atexit(compareState);
}

using support::putText;

std::string hex(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

// Every key as its BIOS pair and the shift flags, until Enter: a key ends
// its own line, so a test sees each.
int keys() {
    putText(0, 0, "KEYS \xC9\xCD\xBB", 0x17);
    putText(0, 1, "BRIGHT", 0xF0);
    pc::setCursorPosition(0, 5);
    for (int row = 2;; ++row) {
        if (row > 23) row = 2;
        pc::Keystroke key = pc::readKeystroke();
        std::string line =
            "key " + hex(key.character) + " " + hex(key.scanCode) + " flags " + hex(pc::readShiftFlags());
        putText(0, row, line + "   ", 0x1E);
        putText(0, row + 1 > 23 ? 2 : row + 1, std::string(30, ' '), 0x07);
        if (key.character == 0x0D) return 0;
    }
}

// A 1000 Hz tone of a tenth of a second, as the programs sound one.
int tone() {
    putText(0, 0, "TONE", 0x17);
    const unsigned divisor = 1193;
    pc::portOut(0x61, pc::portIn(0x61) | 3);
    pc::portOut(0x43, 0xB6);
    pc::portOut(0x42, divisor & 0xFF);
    pc::portOut(0x42, divisor >> 8);
    uint32_t start = pc::clockHundredths();
    pc::idleUntil(start + 10);
    pc::portOut(0x61, pc::portIn(0x61) & 0xFC);
    uint32_t took = pc::clockHundredths() - start;
    putText(0, 1, "TOOK " + std::to_string(took), 0x17);
    pc::readKeystroke();
    return 0;
}

// The cursor hidden, then a block, then the normal one again, a key apart.
int cursor() {
    putText(0, 0, "CURSOR", 0x17);
    pc::setCursorPosition(4, 10);
    pc::setCursorShape(pc::cursorShapeHidden);
    pc::readKeystroke();
    pc::setCursorShape(0x0007);
    pc::readKeystroke();
    pc::setCursorShape(0x0607);
    pc::readKeystroke();
    return 0;
}

// The user's content written before the screen is taken comes back after.
int keep(const char*) {
    keepUserConsole();
    pc::consoleLine("USER CONTENT");
    putText(0, 0, "OURS", 0x17);
    pc::readKeystroke();
    return 0;
}

// Ended by Ctrl+C before the screen is ours: the temporary folder goes with
// the run.
int idle(const char*) {
    const char* path = pc::tempFilePath("temp.txt");
    int file = path != nullptr ? pc::fileCreateNew(path) : -1;
    if (file < 0) return 3;
    pc::fileClose(file);
    std::printf("TEMP %s\n", path);
    std::fflush(stdout);
    pc::idleUntil(pc::clockHundredths() + 3000);
    return 0;
}

// A search the keyboard may stop; what is typed after it is read.
int stoppable(const char* program) {
    putText(0, 0, "SEARCHING", 0x17);
    pc::Command command{program, nullptr, 0, nullptr};
    command.keepsScreen = true;
    int result = pc::runStoppableCommand(command);
    putText(0, 2, "result " + std::to_string(result), 0x17);
    pc::Keystroke key = pc::readKeystroke();
    putText(0, 3, "then " + hex(key.character), 0x17);
    pc::readKeystroke();
    return 0;
}

struct Mode {
    const char* name;
    int (*run)(const char* program);
    bool needsProgram;
};

const Mode modes[] = {
    {"keys", [](const char*) { return keys(); }, false},
    {"tone", [](const char*) { return tone(); }, false},
    {"cursor", [](const char*) { return cursor(); }, false},
    {"keep", keep, false},
    {"idle", idle, false},
    {"stoppable", stoppable, true},
};

}  // namespace

int main(int argc, char** argv) {
    pc::setProgramName(argv[0]);
    const char* program = argc > 2 ? argv[2] : nullptr;
    for (const Mode& mode : modes) {
        if (argc > 1 && std::strcmp(argv[1], mode.name) == 0 && (program != nullptr || !mode.needsProgram))
            pc::exitProgram(mode.run(program));
    }
    return 2;
}
