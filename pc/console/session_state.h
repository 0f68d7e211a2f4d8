// The state the console session's files share: the console's handles, the
// page and what the console shows of it, the keys, and what the control
// handler's thread may touch. Only the session's own files include this.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "pc/codec/bios_keys.h"
#include "pc/session.h"

namespace pc::session {

struct State {
    bool measured = false;
    uint16_t columns = 80, rows = 25;  // the video page, fixed at the measurement
    std::vector<uint16_t> page;
    BiosCursor cursor;

    HANDLE input = INVALID_HANDLE_VALUE;
    HANDLE userOutput = INVALID_HANDLE_VALUE;  // the user's screen buffer
    HANDLE ours = INVALID_HANDLE_VALUE;        // the one we draw on
    DWORD consoleError = 0;                    // why there is no console
    bool stdoutIsConsole = false;

    // What our buffer shows, when known.
    std::vector<uint16_t> shown;
    bool shownValid = false;
    int shownRow = -1, shownColumn = -1;
    int shownCursorSize = -1;  // 0: hidden

    std::deque<pc::codec::BiosKey> keys;
    uint8_t modifierBits = 0;
    bool bellPending = false;
    bool speakerOn = false;
    uint16_t divisor = 0;

    HANDLE pageLog = INVALID_HANDLE_VALUE;
    unsigned pagesLogged = 0;

    std::string name;
    ULONGLONG start = 0;
};

State& state();

// What the control handler's thread reads: set before `takenOver` says
// they hold, and left alone while it does.
extern std::atomic<bool> takenOverFlag;
extern std::atomic<bool> childOnConsole;  // a program of ours talks to the user
extern DWORD userInputMode;
extern UINT userOutputCodePage, userInputCodePage;
extern CONSOLE_CURSOR_INFO userCursor;
// Ctrl+C as the control handler saw it, while our screen is up: a key.
extern std::atomic<int> pendingCtrlC;
// Set by the control handler to end a wait for keys at once.
extern HANDLE wakeEvent;

// The user's console as it was, from any thread.
void restoreUserConsole();

// control.cpp
void installControlHandler();

// console_input.cpp
// Every event the console has for us now, decoded; never waits.
void readAvailableInput();

// console_device.cpp
// Appends a line to the page log, when there is one.
void logLine(const std::string& line);

}  // namespace pc::session
