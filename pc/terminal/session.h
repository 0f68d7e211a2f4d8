// The one terminal this program runs on: measured when first asked, taken
// over at the first present that has something to show or the first key
// read, given back on every way out.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "pc/codec/key_decoder.h"

namespace pc::terminal::session {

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
void beep();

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

// Waits for `pid`, a child in a process group of its own, with the screen
// and the keyboard ours: where `stoppable`, Esc or Ctrl+C stops the whole
// group (true) and every key typed is dropped; Ctrl+Z suspends us and it;
// every other key is kept, in order, for the reads that follow.
// `whileRunning`, when given, is called about every 100 ms with the
// hundredths passed, and what it drew presented. False when the child
// ended by itself; it is not reaped here either way.
bool watchKeysWhileRunning(pid_t pid, bool stoppable, void (*whileRunning)(uint32_t));

// True when a decoded keystroke waits; the terminal's bytes that have come
// are decoded first, without waiting for more.
bool keyWaiting();

// The terminal exactly as it was: modes, normal screen, cursor shown.
void giveBack();

void installSignalHandlers();

void setProgramName(const char* name);
const char* programName();

}  // namespace pc::terminal::session
