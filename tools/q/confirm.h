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

// The controlling terminal in raw mode while this lives (and the screen
// switched to the alternate one); given back as it was on every way out,
// a fatal signal included (restoreTerminalNow).
class Terminal {
public:
    Terminal() = default;
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool open(std::string& error);
    void write(std::string_view bytes);
    // A key: its bytes (a whole escape sequence in one), "" at end of input.
    // Returns early with "\0resize" when the window changed size.
    std::string readKey();
    void size(int& cols, int& rows) const;

private:
    int fd_ = -1;
};

// Async-signal-safe: the terminal back as it was, if a Terminal has it.
void restoreTerminalNow();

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
// the terminal: file name, line number, the line with the match highlighted
// between two lines of context above and below, the line as it will read,
// and the prompt line.
std::string confirmScreen(std::string_view shownName, std::string_view data,
                          const std::vector<text::Match>& matches, const std::vector<bool>& accepted,
                          size_t index, size_t line, const Texts& texts, int cols, int rows);

Review reviewOccurrences(Terminal& terminal, std::string_view shownName, std::string_view data,
                         const std::vector<text::Match>& matches, const Texts& texts);

// A message on the terminal that waits for a key, for what the user must
// see before the front end takes the screen back.
void showNotice(Terminal& terminal, std::string_view message);

}  // namespace q
