// q.exe's own confirmation of each occurrence, for editors that cannot be
// told to do it: one screen per occurrence on the terminal, in its normal
// colours, and a key for the answer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "occurrences.h"

namespace q {

struct ScreenSize {
    int cols = 80;
    int rows = 24;
    bool utf8 = true;  // it shows UTF-8; else only ASCII is shown, '?' for the rest
};

// What readKey() gives when the window changed size; no key's bytes start
// with a zero byte followed by more.
inline constexpr std::string_view resizeKey{"\0resize", 7};

// The user's terminal in raw mode while this lives, on a screen of its own
// (the alternate screen; on Windows a console screen buffer of its own);
// given back as it was on every way out, a fatal signal or console event
// included (restoreTerminalNow). The screens are written to it as bytes
// with the few escape sequences they use: on Windows terminal_windows.cpp
// carries those out with the console API.
class Terminal {
public:
    Terminal() = default;
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool open(std::string& error);
    void write(std::string_view bytes);
    // A key: its bytes (a whole escape sequence in one), "" at end of input.
    // Returns early with resizeKey when the window changed size.
    std::string readKey();
    // Its size, and whether the locale's character set (LC_CTYPE) is
    // UTF-8.
    ScreenSize screen() const;

private:
    struct Device;              // the system's handles (terminal_posix.cpp, terminal_windows.cpp)
    Device* device_ = nullptr;  // owned: made by open, deleted by the destructor
};

// Async-signal-safe: the terminal back as it was, if a Terminal has it.
void restoreTerminalNow();

// Windows: a Ctrl+C that came as a console event while a Terminal is open
// is its user's answer, given by its readKey as "\x03"; false when none is
// open to take it. (On POSIX Ctrl+C on the raw terminal is a key.)
bool interruptTerminal();

struct Texts {
    std::string_view replaceCp437;
    std::string_view replaceUtf8;
};

// What the user decided for one file.
struct Review {
    std::vector<bool> accepted;  // per occurrence
    bool abandoned = false;      // Ctrl+C: nothing is written
    bool edit = false;           // e: open the editor at occurrence editIndex
    size_t editIndex = 0;
};

// The screen for occurrence `index`, on line `line` (from 1), as bytes for
// the terminal: file name, line number, `note` (a line, may be empty), the
// line with the match highlighted between two lines of context above and
// below, the line as it will read, and the prompt line.
std::string confirmScreen(std::string_view shownName, std::string_view data,
                          const std::vector<text::Match>& matches, const std::vector<bool>& accepted,
                          size_t index, size_t line, const Texts& texts, std::string_view note,
                          const ScreenSize& screen);

Review reviewOccurrences(Terminal& terminal, std::string_view shownName, std::string_view data,
                         const std::vector<text::Match>& matches, const Texts& texts,
                         std::string_view note = {});

// The keys of the occurrence screen, shown on its last row.
inline constexpr std::string_view findPrompt = "Go to? n next, p previous, e edit here, q/Esc done";

// The same screen for a find: the occurrence in its context and the keys
// to go to the next or the previous one, or to open the editor there.
std::string findScreen(std::string_view shownName, std::string_view data,
                       const std::vector<text::Match>& matches, size_t index, size_t line,
                       std::string_view note, const ScreenSize& screen);

struct Browse {
    bool edit = false;  // e: open the editor at occurrence `index`; else done
    size_t index = 0;
};

// Shows the occurrences one at a time from `start` until the user opens
// the editor at one or is done. n, Space, Down, PgDn: next; p, b, Up,
// PgUp: previous (neither wraps round); e, Enter: edit; q, Esc, Ctrl+C: done.
Browse browseOccurrences(Terminal& terminal, std::string_view shownName, std::string_view data,
                         const std::vector<text::Match>& matches, size_t start, std::string_view note);

// A message on the terminal that waits for a key, for what the user must
// see before the front end takes the screen back.
void showNotice(Terminal& terminal, std::string_view message);

}  // namespace q
