// A program under test on a pseudo-terminal, its output read back through
// libvterm: cells, colours, cursor, screen modes and the slave's termios.
//
// Every wait is bounded. Nothing here throws; start() reports a failure
// through its error text.
//
//     auto s = TermSession::start({program, "arg"}, with(defaultEnvironment(), "NO_COLOR=1"));
//     ASSERT_TRUE(s->waitForText("Search for", 5000)) << s->dump();
//     s->send(keys::enter);
//     EXPECT_EQ(pcAttribute(s->cell(0, 0)), 0x17);
//     ExitStatus st = s->waitExit(5000);
#pragma once

#include <sys/types.h>
#include <termios.h>
#include <vterm.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/detached_run.h"

namespace tvterm {

// Keys as xterm sends them with the cursor and keypad keys in normal mode.
// sendKey() asks the emulator instead, so the current modes apply.
namespace keys {
inline constexpr std::string_view up = "\x1b[A";
inline constexpr std::string_view down = "\x1b[B";
inline constexpr std::string_view right = "\x1b[C";
inline constexpr std::string_view left = "\x1b[D";
inline constexpr std::string_view home = "\x1b[H";
inline constexpr std::string_view end = "\x1b[F";
inline constexpr std::string_view insert = "\x1b[2~";
inline constexpr std::string_view del = "\x1b[3~";
inline constexpr std::string_view pageUp = "\x1b[5~";
inline constexpr std::string_view pageDown = "\x1b[6~";
inline constexpr std::string_view f1 = "\x1bOP";
inline constexpr std::string_view f2 = "\x1bOQ";
inline constexpr std::string_view f3 = "\x1bOR";
inline constexpr std::string_view f4 = "\x1bOS";
inline constexpr std::string_view f5 = "\x1b[15~";
inline constexpr std::string_view f10 = "\x1b[21~";
inline constexpr std::string_view f12 = "\x1b[24~";
inline constexpr std::string_view shiftTab = "\x1b[Z";
inline constexpr std::string_view enter = "\r";
inline constexpr std::string_view tab = "\t";
inline constexpr std::string_view esc = "\x1b";
inline constexpr std::string_view backspace = "\x7f";

// Ctrl+letter: the letter's position in the alphabet.
std::string ctrl(char letter);
// Alt+key: Esc, then the key's bytes.
std::string alt(std::string_view key);
}  // namespace keys

// One cell as the emulator holds it.
struct Cell {
    char32_t ch = U' ';  // first code point; an erased cell reads as a blank
    std::string utf8;    // all code points of the cell, UTF-8
    VTermColor fg{};
    VTermColor bg{};
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    bool underline = false;
    bool italic = false;
    int width = 1;
};

// The PC colour number 0..15 of a colour as the emulator reports it: ANSI
// indexed colours 0..15 (the red/blue bit order of the PC undone), the 16
// colours of the PC palette sent as RGB, or -1 for anything else. `deflt`
// is what the terminal's default colour counts as (PC 7 for the foreground,
// 0 for the background).
int pcColour(const VTermColor& colour, int deflt);

// The PC attribute byte a cell shows: foreground, background 0..7, bit 7 for
// blink. Bold lifts a dark foreground to its bright form (what a terminal
// with 8 colours or a monochrome display shows for intensity); reverse swaps
// the colours. -1 when a colour has no PC equivalent.
int pcAttribute(const Cell& cell);

struct StartOptions {
    int cols = 80;
    int rows = 25;
    std::string cwd;  // empty: this process's directory
};

class TermSession {
public:
    // Runs argv[0] (a path, or a name looked up in the PATH of env) on the
    // slave side of a new pseudo-terminal, which becomes its controlling
    // terminal and its stdin, stdout and stderr. Null on failure, with the
    // reason in *error.
    static std::unique_ptr<TermSession> start(const std::vector<std::string>& argv,
                                              const Environment& env = defaultEnvironment(),
                                              const StartOptions& options = {}, std::string* error = nullptr);
    ~TermSession();
    TermSession(const TermSession&) = delete;
    TermSession& operator=(const TermSession&) = delete;

    pid_t pid() const { return pid_; }
    int cols() const { return cols_; }
    int rows() const { return rows_; }

    // Input as the terminal would send it. False when it could not all be
    // written within the timeout.
    bool send(std::string_view bytes, int timeoutMs = 2000);
    // Reads output for ms milliseconds, then sends.
    bool sendAfter(int ms, std::string_view bytes);
    // A key encoded by the emulator for its current modes (application
    // cursor keys and the like).
    bool sendKey(VTermKey key, VTermModifier mod = VTERM_MOD_NONE);

    // Reads output into the emulator until the predicate holds, the child
    // has ended and its output is drained, or the time is up.
    bool waitFor(const std::function<bool(const TermSession&)>& predicate, int timeoutMs);
    bool waitForText(std::string_view text, int timeoutMs);
    // Reads output for ms milliseconds whatever happens.
    void pump(int ms);
    // Waits for the child to end, reading its output meanwhile; the rest of
    // the output is read after it ended.
    ExitStatus waitExit(int timeoutMs);
    bool running();

    void kill(int sig);

    // The screen. Rows and columns are 0-based here.
    Cell cell(int row, int col) const;
    std::string rowText(int row) const;                   // UTF-8, trailing blanks kept
    std::string text(int row, int col, int count) const;  // count cells of a row
    std::string screenText() const;                       // all rows, '\n' after each
    bool contains(std::string_view text) const;
    // Row and column of the first occurrence of text, or nullopt.
    std::optional<std::pair<int, int>> find(std::string_view text) const;

    int cursorRow() const;
    int cursorCol() const;
    bool cursorVisible() const { return cursorVisible_; }
    bool altScreen() const { return altScreen_; }
    const std::string& title() const { return title_; }
    int bells() const { return bells_; }
    // The pen text written now would get: no colour, no bold, blink or
    // reverse.
    bool penIsDefault() const;
    // The bytes the terminal would send for a key in its current modes.
    std::string keyBytes(VTermKey key, VTermModifier mod = VTERM_MOD_NONE);

    // The window changes size: the pseudo-terminal (which signals the
    // child) and the emulator.
    void resize(int cols, int rows);
    // Bytes for the emulator alone, as if the terminal had done something
    // by itself (lost its contents, say).
    void emulate(std::string_view bytes);

    // The emulator also answers `request` with `reply`, in order with its
    // own answers, as a terminal that takes it for a query does (st answers
    // the Linux console's cursor shape ESC [ ? 0 c with its device
    // attributes). One such request; its first byte must not recur in it.
    void alsoAnswer(std::string request, std::string reply);
    // What waits unread on the terminal's input side once the child has
    // ended: what a shell started next would read.
    std::string unreadInput();

    // The modes of the terminal as the child leaves them, through a second
    // descriptor of the slave side.
    termios termiosOfSlave() const;
    // The modes the terminal had before the child started.
    const termios& initialTermios() const { return initialTermios_; }

    // Everything the child wrote, and a printable report for failures: the
    // screen, the cursor and the tail of the output with control bytes
    // escaped.
    const std::string& rawOutput() const { return raw_; }
    std::string dump() const;

private:
    TermSession() = default;
    bool readAvailable();  // true when something was read
    void feedEmulator(const char* bytes, size_t length);
    void reap();  // records the end of a child that has ended, without waiting
    void flushReplies();

    static int onSetTermProp(VTermProp prop, VTermValue* val, void* user);
    static int onBell(void* user);
    static void onOutput(const char* bytes, size_t len, void* user);

    pid_t pid_ = -1;
    int master_ = -1;
    int slave_ = -1;
    int cols_ = 0;
    int rows_ = 0;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    std::string raw_;
    std::string heldUtf8_;  // the start of a character still to come
    std::string replies_;   // the emulator's answers, still to be written
    std::string extraRequest_, extraReply_;
    size_t extraMatched_ = 0;  // bytes of extraRequest_ seen so far
    std::string title_;
    bool cursorVisible_ = true;
    bool altScreen_ = false;
    int bells_ = 0;
    ExitStatus status_;
    termios initialTermios_{};
};

// The termios flags the tests compare, named where they differ: empty when
// the two agree on them.
std::string termiosDifference(const termios& before, const termios& after);

// What the program has not given back of the terminal as it found it: the
// termios flags that differ, the alternate screen still on, the cursor still
// hidden. Empty when all of it is back.
std::string notGivenBack(const TermSession& session);

// How many times the program has switched to the alternate screen so far: a
// program that leaves it for another and comes back counts once more.
size_t altScreenEntries(const TermSession& session);

}  // namespace tvterm
