// The console and its screen buffers: measured once, ours made and shown at
// the first thing to show, presented, handed to a child and taken back, the
// user's given back.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pc/console/changed_cells.h"
#include "pc/console/session_state.h"
#include "text/cp437.h"
#include "text/utf8.h"
#include "windows/wide.h"

namespace pc::session {

using pc::console::CellRect;
using pc::console::changedRects;

std::atomic<bool> takenOverFlag{false};
// While true, the control handler answers Ctrl+C without acting on it, because the child gets an
// event of its own.
std::atomic<bool> childOnConsole{false};
DWORD userInputMode = 0;
UINT userOutputCodePage = 0, userInputCodePage = 0;
CONSOLE_CURSOR_INFO userCursor{25, TRUE};
// The handler's thread only counts here. readAvailableInput swaps the count for zero and queues
// that many keys, so the handler stays out of the key deque, which has no lock.
std::atomic<int> pendingCtrlC{0};
HANDLE wakeEvent = nullptr;

namespace {

// The attribute is the high byte and the character the low one: 07h over 20h, a light grey space
// on black.
constexpr uint16_t blankCell = 0x0720;
constexpr uint16_t pageMinColumns = 80;
constexpr uint16_t pageMinRows = 25;

// Keys alone: no line editing, no echo, Ctrl+C a key; the user's quick-edit
// and insert choices kept.
DWORD ourInputMode() {
    // Windows heeds the quick-edit and insert bits only together with ENABLE_EXTENDED_FLAGS.
    // userInputMode must already hold the user's mode, or both choices read as off.
    return ENABLE_EXTENDED_FLAGS | (userInputMode & (ENABLE_QUICK_EDIT_MODE | ENABLE_INSERT_MODE));
}

// CONIN$ and CONOUT$ reach the console even when the standard handles are redirected. A failure
// comes back as INVALID_HANDLE_VALUE.
HANDLE openConsole(const wchar_t* name) {
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

[[noreturn]] void cannotUseConsole(DWORD error) {
    // Flushed first, so that text already printed comes out before the message on stderr.
    std::fflush(stdout);
    char reason[64];
    std::snprintf(reason, sizeof reason, "no console (error %lu)", static_cast<unsigned long>(error));
    std::string line = std::string(programName()) + ": cannot use the console: " + reason + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    restoreUserConsole();
    std::exit(1);
}

void atExitGiveBack() { giveBack(); }

// A space in another colour, such as 1720h, counts as drawn. Before measure() the page is empty
// and only a touched cursor counts.
bool somethingToShow() {
    State& s = state();
    if (s.cursor.touched) return true;
    return std::any_of(s.page.begin(), s.page.end(), [](uint16_t cell) { return cell != blankCell; });
}

// The console's cursor size for a BIOS shape: the share of the 8 scan lines
// of a colour text cell it covers, 0 for none.
int cursorSizeOf(uint16_t shape) {
    if (shape & 0x2000) return 0;
    int start = shape >> 8 & 0x1F, end = shape & 0x1F;
    if (start > end) return 100;
    return std::clamp((std::min(end, 7) - std::min(start, 7) + 1) * 100 / 8, 1, 100);
}

void openPageLog() {
    State& s = state();
    const wchar_t* path = _wgetenv(L"TVREPL_PAGE_LOG");
    if (path == nullptr || *path == 0) return;
    SECURITY_ATTRIBUTES notInherited{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
    // Opened for appending alone, so each write lands at the end and earlier records stay. If the
    // open fails, the handle is INVALID_HANDLE_VALUE and logging is simply off.
    s.pageLog = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, &notInherited,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// What our buffer holds after a present, read back from the console itself:
// the check of what a test sees is the console's, not the page's.
void logConsole() {
    State& s = state();
    if (s.pageLog == INVALID_HANDLE_VALUE) return;
    static const char hex[] = "0123456789abcdef";
    std::vector<CHAR_INFO> cells(static_cast<size_t>(s.columns) * s.rows);
    SMALL_RECT region{0, 0, static_cast<SHORT>(s.columns - 1), static_cast<SHORT>(s.rows - 1)};
    if (!ReadConsoleOutputW(s.ours, cells.data(), {static_cast<SHORT>(s.columns), static_cast<SHORT>(s.rows)},
                            {0, 0}, &region))
        return;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(s.ours, &info);
    CONSOLE_CURSOR_INFO cursor{};
    GetConsoleCursorInfo(s.ours, &cursor);
    // The cursor goes out as row, column, visible flag and size; the time is in milliseconds since
    // the start.
    std::string record = "page " + std::to_string(++s.pagesLogged) + " size " + std::to_string(s.columns) +
                         " " + std::to_string(s.rows) + " cursor " + std::to_string(info.dwCursorPosition.Y) +
                         " " + std::to_string(info.dwCursorPosition.X) + " " + (cursor.bVisible ? "1" : "0") +
                         " " + std::to_string(cursor.dwSize) + " at " + std::to_string(nowMs()) + "\n";
    // Each row makes two lines: "a" with two hex digits of attribute per cell, background first
    // (1Fh is "1f"), and "g" with the glyphs in UTF-8.
    for (int row = 0; row < s.rows; ++row) {
        const CHAR_INFO* line = cells.data() + static_cast<size_t>(row) * s.columns;
        record += "a ";
        for (int column = 0; column < s.columns; ++column) {
            record += hex[line[column].Attributes >> 4 & 0xF];
            record += hex[line[column].Attributes & 0xF];
        }
        record += "\ng ";
        for (int column = 0; column < s.columns; ++column)
            text::appendUtf8(record, line[column].Char.UnicodeChar);
        record += '\n';
    }
    record += "end\n";
    logLine(record);
}

void writeRect(const CellRect& rect) {
    State& s = state();
    // The rectangle's edges are inclusive: left 3 and right 5 are three columns.
    const int width = rect.right - rect.left + 1, height = rect.bottom - rect.top + 1;
    std::vector<CHAR_INFO> cells(static_cast<size_t>(width) * height);
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            uint16_t cell = s.page[static_cast<size_t>(rect.top + row) * s.columns + rect.left + column];
            CHAR_INFO& out = cells[static_cast<size_t>(row) * width + column];
            // Every glyph of code page 437 is in the BMP: one UTF-16 unit.
            out.Char.UnicodeChar = static_cast<WCHAR>(text::cp437Glyphs[cell & 0xFF]);
            // The console's attribute byte is the PC's, bit for bit.
            out.Attributes = static_cast<WORD>(cell >> 8);
        }
    }
    SMALL_RECT region{static_cast<SHORT>(rect.left), static_cast<SHORT>(rect.top),
                      static_cast<SHORT>(rect.right), static_cast<SHORT>(rect.bottom)};
    WriteConsoleOutputW(s.ours, cells.data(), {static_cast<SHORT>(width), static_cast<SHORT>(height)}, {0, 0},
                        &region);
}

// Needs our buffer made and the user's input mode saved. It draws nothing: it forgets what was
// shown, with -1 matching no real position or size, so the next present() writes the whole page
// and sets the cursor again.
void showOurs() {
    State& s = state();
    SetConsoleMode(s.input, ourInputMode());
    SetConsoleActiveScreenBuffer(s.ours);
    s.shownValid = false;
    s.shownRow = s.shownColumn = -1;
    s.shownCursorSize = -1;
}

}  // namespace

State& state() {
    static State s;
    return s;
}

// Leaves takenOverFlag and our buffer as they are, so that a loan to a child can be undone by
// showOurs(). Giving back for good is giveBack()'s work.
void restoreUserConsole() {
    State& s = state();
    if (!takenOverFlag) return;
    SetConsoleActiveScreenBuffer(s.userOutput);
    SetConsoleMode(s.input, userInputMode);
    SetConsoleOutputCP(userOutputCodePage);
    SetConsoleCP(userInputCodePage);
    SetConsoleCursorInfo(s.userOutput, &userCursor);
}

void logLine(const std::string& line) {
    State& s = state();
    if (s.pageLog == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(s.pageLog, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

// Runs its body once. The page keeps this size for the run, even if the user resizes the window
// later.
void measure() {
    State& s = state();
    if (s.measured) return;
    s.measured = true;
    s.start = GetTickCount64();
    // CONOUT$ means the buffer active at the moment of opening, so this must come before ours is
    // shown.
    s.userOutput = openConsole(L"CONOUT$");
    s.input = openConsole(L"CONIN$");
    // Only noted here: a run with nothing to show can do without a console. ensureTakenOver() ends
    // the run over it when a screen is needed.
    if (s.userOutput == INVALID_HANDLE_VALUE || s.input == INVALID_HANDLE_VALUE)
        s.consoleError = GetLastError();

    uint16_t columns = 80, rows = 25;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (s.userOutput != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(s.userOutput, &info)) {
        // The visible window, not the whole buffer with its scrollback. Its edges are inclusive: 0
        // to 119 is 120 columns.
        columns = static_cast<uint16_t>(info.srWindow.Right - info.srWindow.Left + 1);
        rows = static_cast<uint16_t>(info.srWindow.Bottom - info.srWindow.Top + 1);
    }
    // What the BIOS bytes can say, and never less than the 80 x 25 the
    // programs draw for.
    s.columns = std::max<uint16_t>(std::min<uint16_t>(columns, 255), pageMinColumns);
    // A window of 300 x 20 gives a page of 255 x 25.
    s.rows = std::max<uint16_t>(std::min<uint16_t>(rows, 256), pageMinRows);
    s.page.assign(static_cast<size_t>(s.columns) * s.rows, blankCell);
    s.shown.assign(s.page.size(), blankCell);

    DWORD mode = 0;
    // GetConsoleMode fails on a file or a pipe, which is how redirected output is told from the
    // console.
    s.stdoutIsConsole = GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
    openPageLog();
    installSignalHandlers();
}

uint16_t pageColumns() { return measure(), state().columns; }

uint16_t pageRows() { return measure(), state().rows; }

bool monochrome() { return false; }

// Names come from the system in UTF-16 and are UTF-8 inside.
bool utf8Locale() { return true; }

// The page is sized only in measure(), so the pointer stays good while the program draws through
// it.
uint16_t* page() { return measure(), state().page.data(); }

BiosCursor& cursor() { return state().cursor; }

bool takenOver() { return takenOverFlag; }

// Not a plain query: it may take the console over. With stdout redirected it answers false even
// while our screen is up.
bool consoleOnScreen() {
    measure();
    State& s = state();
    // Text that follows a drawn page belongs on that page.
    if (!takenOverFlag && s.stdoutIsConsole && somethingToShow()) ensureTakenOver();
    return takenOverFlag && s.stdoutIsConsole;
}

void ensureTakenOver() {
    measure();
    State& s = state();
    if (takenOverFlag) return;
    DWORD mode = 0;
    // This call both fetches the user's mode and proves that the input handle is a console's.
    if (s.consoleError != 0 || !GetConsoleMode(s.input, &mode))
        cannotUseConsole(s.consoleError != 0 ? s.consoleError : GetLastError());
    userInputMode = mode;
    userOutputCodePage = GetConsoleOutputCP();
    userInputCodePage = GetConsoleCP();
    GetConsoleCursorInfo(s.userOutput, &userCursor);
    // giveBack() closes the buffer and resets the handle, so a later takeover makes a fresh one.
    if (s.ours == INVALID_HANDLE_VALUE) {
        s.ours = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
        if (s.ours == INVALID_HANDLE_VALUE) cannotUseConsole(GetLastError());
        SetConsoleScreenBufferSize(s.ours, {static_cast<SHORT>(s.columns), static_cast<SHORT>(s.rows)});
    }
    // An auto-reset event: one wait uses up the signal, and the next wait blocks again.
    if (wakeEvent == nullptr) wakeEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    static bool atexitRegistered = false;
    if (!atexitRegistered) {
        std::atexit(atExitGiveBack);
        atexitRegistered = true;
    }
    // Raised after everything restoreUserConsole() reads is saved, and before the screen changes.
    // A control event in the middle of the switch can then still put the user's console back.
    takenOverFlag = true;
    showOurs();
}

void present() {
    measure();
    State& s = state();
    if (!takenOverFlag) {
        if (!somethingToShow()) {
            // A beep needs no screen of ours.
            if (s.bellPending) Beep(800, 200);
            s.bellPending = false;
            return;
        }
        ensureTakenOver();
    }
    bool changed = false;
    // Right after a switch to our buffer its content is unknown, so the whole page is written;
    // otherwise only the cells that differ from the last present.
    if (!s.shownValid) {
        writeRect({0, 0, static_cast<uint16_t>(s.rows - 1), static_cast<uint16_t>(s.columns - 1)});
        changed = true;
    } else {
        for (const CellRect& rect : changedRects(s.page.data(), s.shown.data(), s.columns, s.rows)) {
            writeRect(rect);
            changed = true;
        }
    }
    s.shown = s.page;
    s.shownValid = true;
    // A program may put the cursor off the page: row 60 of 25 is shown at row 24.
    const int row = std::min<int>(s.cursor.row, s.rows - 1),
              column = std::min<int>(s.cursor.column, s.columns - 1);
    if (row != s.shownRow || column != s.shownColumn) {
        SetConsoleCursorPosition(s.ours, {static_cast<SHORT>(column), static_cast<SHORT>(row)});
        s.shownRow = row;
        s.shownColumn = column;
        changed = true;
    }
    const int size = cursorSizeOf(s.cursor.shape);
    if (size != s.shownCursorSize) {
        // Windows accepts sizes from 1 to 100 only, so a hidden cursor passes 25 along with a
        // false visible flag.
        CONSOLE_CURSOR_INFO info{static_cast<DWORD>(size == 0 ? 25 : size), size != 0};
        SetConsoleCursorInfo(s.ours, &info);
        s.shownCursorSize = size;
        changed = true;
    }
    // A present that altered nothing adds no record to the log.
    if (changed) logConsole();
    // Beep returns only when the sound is over, so it comes after the page is drawn.
    if (s.bellPending) {
        logLine("beep\n");
        Beep(800, 200);
    }
    s.bellPending = false;
}

// Only a mark: several calls before one present() sound once.
void beep() { state().bellPending = true; }

// Nothing sounds yet. Beep needs a length, which is known only when pauseUntil() is given its
// deadline.
void speaker(bool on, uint16_t divisor) {
    State& s = state();
    s.speakerOn = on;
    s.divisor = divisor;
}

uint64_t nowMs() {
    State& s = state();
    if (s.start == 0) s.start = GetTickCount64();
    return GetTickCount64() - s.start;
}

// Brings the page up to date before the child starts. With its output redirected the child gets
// only the user's input mode and our screen stays up; otherwise the whole console goes back to the
// user's state.
void handOverForChild(bool outputRedirected) {
    State& s = state();
    present();
    // Set even when no screen of ours is up, since Ctrl+C is the child's in that case too.
    childOnConsole = true;
    if (!takenOverFlag) return;
    if (outputRedirected) {
        SetConsoleMode(s.input, userInputMode);
        return;
    }
    restoreUserConsole();
}

void takeBackAfterChild() {
    State& s = state();
    childOnConsole = false;
    if (!takenOverFlag) return;
    // What was typed while the child ran was meant for it.
    FlushConsoleInputBuffer(s.input);
    s.keys.clear();
    pendingCtrlC = 0;
    // Marks the shown state unknown, so the present() after it repaints everything.
    showOurs();
    present();
}

void giveBack() {
    State& s = state();
    if (!takenOverFlag) return;
    // Must come before the flag is cleared, since it does nothing once the flag is false, and
    // before our buffer is closed.
    restoreUserConsole();
    takenOverFlag = false;
    CloseHandle(s.ours);
    s.ours = INVALID_HANDLE_VALUE;
}

// "C:\tools\App.EXE" becomes "App". A name that is only ".exe" is kept whole, and null leaves the
// earlier name.
void setProgramName(const char* name) {
    if (name == nullptr) return;
    std::string base = name;
    size_t slash = base.find_last_of("/\\");
    if (slash != std::string::npos) base.erase(0, slash + 1);
    // Messages name the program as the user types it.
    if (base.size() > 4 && _stricmp(base.c_str() + base.size() - 4, ".exe") == 0)
        base.resize(base.size() - 4);
    state().name = base;
}

const char* programName() {
    State& s = state();
    if (s.name.empty()) {
        wchar_t path[MAX_PATH];
        // A result of MAX_PATH means the path was cut short, so the fixed name is used, as it is
        // on failure.
        DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
        setProgramName(n > 0 && n < MAX_PATH ? windows::narrow(std::wstring_view(path, n)).c_str()
                                             : "tvrepl");
    }
    return s.name.c_str();
}

}  // namespace pc::session
