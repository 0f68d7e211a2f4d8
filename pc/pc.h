// The PC this program was written for, as a set of services.
//
// Everything above this layer is written as if it ran on that PC: it stores
// cells into video memory, asks the keyboard service for keystrokes, reads the
// clock, writes the speaker ports and asks DOS to run programs. Two backends
// implement these services: pc/terminal (a POSIX terminal) and pc/fake (an
// in-memory PC for tests). The backend is chosen at link time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "posix/file_kind.h"

namespace pc {

// ---- Video BIOS (interrupt 10h) and text video memory ----------------------

// Segments of the text video memory.
constexpr uint16_t colourSegment = 0xB800;
constexpr uint16_t monoSegment = 0xB000;

// Cursor shape with bit 5 of the start line set: no cursor.
constexpr uint16_t cursorShapeHidden = 0x2000;

struct VideoMode {
    uint8_t mode;     // AL; 7 is the monochrome text mode
    uint8_t columns;  // AH
};

// Get current video mode (AH = 0Fh).
VideoMode getVideoMode();

// Get font information (AX = 1130h, BH = 0, DX preset to 0): the DX that comes
// back, DL holding rows - 1; 0 from an adapter that does not know the service.
uint16_t getFontInfo();

// The visible page of the text video memory: on a PC at colourSegment:0,
// or monoSegment:0 in mode 7; here the one adapter's page, whichever mode.
// Cells are row by row, two bytes each, character then attribute (a
// little-endian word reads attribute * 256 + character). Sized columns x
// rows as getVideoMode and getFontInfo report them.
uint16_t* videoMemory();

// Get cursor position and shape (AH = 03h, BH = 0): CX, the shape.
uint16_t getCursorShape();
// Set cursor shape (AH = 01h).
void setCursorShape(uint16_t shape);
// Set cursor position on page 0 (AH = 02h): 0-based row (DH) and column (DL).
void setCursorPosition(uint8_t row, uint8_t column);

// ---- Keyboard: BIOS interrupt 16h, DOS interrupt 21h function 08h ----------

struct Keystroke {
    uint8_t character;  // AL: 0 for keys without a character
    uint8_t scanCode;   // AH
};

// Read keystroke (AH = 00h): waits until one is available.
Keystroke readKeystroke();

// Check for keystroke (AH = 01h): true when a keystroke is waiting; it is
// left for the next read.
bool keystrokeWaiting();

// Read shift flags (AH = 02h). Bit 7 is the Insert toggle, flipped by every
// Ins keystroke.
uint8_t readShiftFlags();

// DOS character input without echo: waits; a key without a character gives 0
// and leaves its scan code to be returned by the next call.
uint8_t readCharNoEcho();

// ---- Clock ------------------------------------------------------------------

// A monotonic count of hundredths of a second from an arbitrary start; it
// wraps only after 2^32 hundredths, so differences taken as signed 32-bit
// numbers are right across midnight.
uint32_t clockHundredths();

// Let time pass until clockHundredths() reaches `until` (or a little before):
// what a busy wait on the clock does between its reads. It presents the screen
// first and never spins a core.
void idleUntil(uint32_t until);

// ---- I/O ports (timer channel 2 at 42h/43h, speaker gate at 61h) ------------

uint8_t portIn(uint16_t port);
void portOut(uint16_t port, uint8_t value);

// ---- DOS services -------------------------------------------------------------

// The value of an environment variable, or null.
const char* getEnvironment(const char* name);
// Sets a variable of the environment that programs started from now on
// inherit (DOS SET); a null value removes it.
void setEnvironment(const char* name, const char* value);

// Program lookup: true when a program file of exactly this name is found in a
// directory of PATH, in order, or in the companion directory of the install.
// No PATH: nothing is found.
bool findProgram(const char* fileName);

// A command: a program name, its argument words and optional files that
// receive its standard output and error. The words reach the program as its
// argv unaltered; no shell ever sees them.
struct Command {
    const char* program;       // "grep" resolves to grep.com or grep.exe
    const char* const* words;  // argument words
    uint16_t wordCount;
    const char* outputFile;  // null: output not redirected; else a new file (a name that exists fails)
    const char* errorFile = nullptr;  // null: error not redirected; else a new file
    // The program talks to the user: its standard input, output and error are
    // the terminal itself, even when ours are redirected.
    bool onTerminal = false;
    // The program never uses the terminal: the screen stays as it is while
    // it runs (its standard output joins errorFile when it has no file of
    // its own), and every key typed meanwhile is kept for what comes next.
    bool keepsScreen = false;
    // "NAME=value" texts added to the program's own environment, ended by a
    // null; null for none.
    const char* const* environment = nullptr;
};

// Runs a command to completion: 0 when it ran and exited with status 0,
// nonzero for anything else (not found, could not start, nonzero status,
// killed by a signal, output file not creatable; the reason is kept for
// standard error, see reportLater). The terminal is handed back while it
// runs and taken over again afterwards.
int runCommand(const Command& command);

// The result of a run the user stopped.
constexpr int commandCancelled = -2;

// Called about ten times a second while a stoppable command runs, with the
// hundredths of a second since it started; what it stores in video memory
// is presented.
using WhileRunning = void (*)(uint32_t elapsed);

// Runs a command as runCommand does, but the screen and the keyboard stay
// the program's (nothing typed is echoed): Esc or Ctrl+C stops the program
// and every process it started within 100 ms, and the result is
// commandCancelled; Ctrl+Z suspends the run, the program with it. Every
// other key typed meanwhile is kept, in order, for what comes next. Its
// standard input is empty.
int runStoppableCommand(const Command& command, WhileRunning whileRunning = nullptr);

// The full path of a temporary file `name` in this run's private folder
// (made at the first call, mode 0700, under TMPDIR or /tmp); null when the
// folder cannot be made. The folder and every name asked for are removed on
// every way out of the program: exit, signal, memory exhaustion.
const char* tempFilePath(const char* name);

// Whether `name` is one of this run's temporary files, known by what it is
// (device and inode), not by its name: a user's file called $q.txt is not.
bool isTempFile(const char* name);

// Console output: written at the hardware cursor like a teletype while the
// screen is in use, to standard output otherwise.
void consoleWrite(const char* text, size_t length);
// Console output of a zero-terminated text followed by a line end, flushed.
void consoleLine(const char* text);

// A file name as the screen shows it: the name's bytes as the system holds
// them (UTF-8 under a UTF-8 locale) turned into the screen's character set.
// Only for showing: the name itself goes to programs unchanged.
void fileNameForDisplay(const char* name, char* out, size_t outSize);

// One line on standard error (the program's own complaints about its
// command line, before the screen is used).
void errorLine(const char* text);

// A line for standard error, written once the terminal has been given
// back, after every line reported before it: warnings and the reasons of
// failures that the screen only names.
void reportLater(const char* text);

// Files, a byte at a time. Handles are >= 0; -1 is a failure.
// Existing file, read and write access: a DOS service the programs do not
// call (the list is opened read only, fileOpenRead).
int fileOpen(const char* name);
int fileCreate(const char* name);             // created or emptied, read and write, ordinary attributes
int fileOpenRead(const char* name);           // existing file, read only, never through a symbolic link
int fileCreateNew(const char* name);          // a new file only, read and write, private to the user
int fileReadByte(int handle, uint8_t* byte);  // 1 when a byte was read, 0 at end of file or error
// Read from a file (AH = 3Fh): up to `count` bytes; 0 at end of file or
// on error.
uint16_t fileRead(int handle, uint8_t* buffer, uint16_t count);
int fileWriteByte(int handle, uint8_t byte);  // 1 when written, 0 on failure
void fileClose(int handle);
// Delete a file (AH = 41h): 0 when the name is gone, or never was;
// nonzero when it is still there (a folder, no right to remove it).
int fileDelete(const char* name);
// What a name is now (posix/file_kind.h).
using FileKind = posix::FileKind;
FileKind fileKind(const char* name);

// Ends the program with a status from anywhere: runs the exit hook (the
// modules' finalisation) once, flushes and closes the console, gives the
// terminal back and exits.
[[noreturn]] void exitProgram(int status);

// The finalisation run by exitProgram, once.
void setExitHook(void (*hook)());

// The name used in the program's own messages on stderr.
void setProgramName(const char* name);

}  // namespace pc
