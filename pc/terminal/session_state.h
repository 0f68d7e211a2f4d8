// The state the session's files share: the terminal, the page, the keys,
// and what a signal handler may touch. Only the session's own files include
// this.
#pragma once

#include <signal.h>
#include <termios.h>
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/codec/key_decoder.h"
#include "pc/session.h"
#include "pc/terminal/capabilities.h"
#include "pc/terminal/presenter.h"

namespace pc::session {

// The terminal's own parts (capabilities, presenter) by their short names.
using namespace pc::terminal;

struct State {
    bool measured = false;
    uint16_t columns = 80, rows = 25;  // the video page, fixed at the measurement
    bool mono = false;
    std::vector<uint16_t> page;
    BiosCursor cursor;

    int tty = -1;
    int ttyError = 0;
    bool stdoutIsTerminal = false;
    Capabilities caps;
    std::unique_ptr<Presenter> presenter;
    std::optional<pc::codec::KeyDecoder> decoder;
    std::deque<pc::codec::BiosKey> keys;

    bool takenOver = false;  // ours: raw modes, our screen
    bool atexitRegistered = false;
    bool bellPending = false;
    std::string pendingOutput;  // sent with the next present
    std::string name;
    timespec start{};
};

State& state();

// What a signal handler may touch.
extern volatile sig_atomic_t rawActive;     // our termios modes are set
extern volatile sig_atomic_t screenActive;  // our screen is up (alternate screen, keypad)
// originalModes hold the terminal's modes from before we took it over, and
// are not yet given back: a child on the terminal may have set its own.
extern volatile sig_atomic_t modesSaved;
extern volatile sig_atomic_t resized;
extern int signalTty;
extern termios originalModes;
extern termios rawModes;
extern char enterBytes[256];
extern size_t enterLength;
extern char restoreBytes[512];
extern size_t restoreLength;
// The same without the normal cursor, for when the terminal shows it
// already: a terminal may answer that sequence (st, for TERM=linux).
extern char restoreBytesCursorShown[512];
extern size_t restoreLengthCursorShown;
extern volatile sig_atomic_t cursorShown;  // as the last present left it
extern int wakePipe[2];
extern bool stopHandled;  // SIGTSTP is ours (not ignored: job control)

// terminal_device.cpp
void startClock();
void applyResize();

// signals.cpp
// The terminal's modes and screen back, from anywhere (async-signal-safe).
void restoreFromSignal();
// Clean up, give the terminal back, say why on `fd`, end with status 1: the way out
// of a failure that cannot go through the normal exit.
[[noreturn]] void failureExit(const char* message, size_t length, int fd);
// SIGWINCH and (unless ignored: no job control) SIGTSTP, once the terminal
// is ours. True when SIGTSTP is ours to handle.
bool installJobControlHandlers();

// key_wait.cpp
// Ends a wait for keys at once (from a signal handler: write only).
void wakeKeyWait();
void drainWakePipe();

}  // namespace pc::session
