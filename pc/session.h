// The one screen this program runs on, as every backend gives it to the
// services they share (pc/services.cpp): measured when first asked, taken
// over at the first present that has something to show or the first key
// read, given back on every way out. pc/terminal gives it on a POSIX
// terminal, pc/console on the Windows console.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "pc/codec/key_decoder.h"

namespace pc::session {

// Measures the terminal once (size, capabilities); never writes to it.
void measure();

uint16_t pageColumns();
uint16_t pageRows();
bool monochrome();
// The locale's characters are UTF-8 (LC_ALL, LC_CTYPE, LANG, the first set).
bool utf8Locale();
uint16_t* page();

// Cursor as the video BIOS holds it.
struct BiosCursor {
    uint16_t shape = 0x0607;
    uint8_t row = 0, column = 0;
    bool touched = false;  // set or shaped since the start
};
BiosCursor& cursor();

bool takenOver();
// Takes the terminal over now, or ends the program with a message naming it
// when there is no terminal to take.
void ensureTakenOver();
// Console text goes into video memory: stdout is the terminal and the
// terminal is ours, or the page has something to show (then it is taken
// over now).
bool consoleOnScreen();

// Sends what changed, the cursor and a pending beep; takes the terminal
// over first when the page has something to show.
void present();
// One short beep, at the next present (a BEL in console text).
void beep();
// The speaker's gate (port 61h) and the timer divisor it sounds at, after
// every port write that may change either.
void speaker(bool on, uint16_t divisor);
// Lets time pass until deadlineMs of the session clock, presented first;
// keys that arrive meanwhile are kept. Never spins.
void pauseUntil(int64_t deadlineMs);

// Waits until a keystroke is decoded (deadlineMs < 0) or until deadlineMs
// (milliseconds of the session clock); keys that arrive meanwhile are kept.
void waitForInput(int64_t deadlineMs);
pc::codec::BiosKey takeKey();

uint64_t nowMs();

// Around a child program: what the page shows is presented first; with the
// child's output in a file our screen stays and only the terminal modes go
// back; otherwise the terminal goes back whole.
void handOverForChild(bool outputRedirected);
void takeBackAfterChild();

// The keys decoded and not yet taken, oldest first.
std::deque<pc::codec::BiosKey>& keys();

// Stops `pid`, a child started in a group (a job) of its own, with every
// process it started, before it is reaped.
void stopChildTree(pid_t pid);
// Ctrl+Z suspends the program and its child: where there is job control.
bool suspendsOnCtrlZ();
void suspendWithChild();

// The shift-flag bits 0..6 (Shift, Ctrl, Alt, the locks) as the keyboard
// last reported them; 0 where it does not tell.
uint8_t modifierFlags();

// True when a decoded keystroke waits; the terminal's bytes that have come
// are decoded first, without waiting for more.
bool keyWaiting();

// The terminal exactly as it was: modes, normal screen, cursor shown.
void giveBack();

void installSignalHandlers();

void setProgramName(const char* name);
const char* programName();

}  // namespace pc::session

// What differs between the backends in running a command.
namespace pc::session {

// The devices a child may get in place of our standard streams, as a
// descriptor of the C runtime (-1 and errno on failure). The terminal's
// input and output: the user's own, even while our screen is up.
enum class ChildDevice : uint8_t { emptyInput, discardedOutput, terminalInput, terminalOutput };
int openChildDevice(ChildDevice device);
// A second descriptor of `fd` for a child (-1 on failure).
int duplicateForChild(int fd);
// The terminal's name, for messages.
extern const char* const terminalDeviceName;

// Why a run ended with `result` (nonzero, not notStarted), from its raw wait
// status: "exit status 3", "ended by signal 9 (Killed)".
std::string endReason(int result, int waitStatus);

// Sleeps until deadlineMs of the session clock, the keyboard not read: a
// pause before the screen is ours.
void sleepUntil(int64_t deadlineMs);

// A failure's reason for standard error, after the screen is given back:
// "program: what: reason".
void reportFailure(const char* what, const char* reason);

}  // namespace pc::session
