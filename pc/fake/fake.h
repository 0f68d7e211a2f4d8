// Control of the in-memory PC that unit tests link instead of the terminal.
//
// Video memory, cursor, keyboard, clock, ports, programs, console and exit
// are all simulated. The clock is virtual: it moves only when the program
// waits (idleUntil), so a delay ends at once in real time but at the right
// virtual time. Files are real files (tests work in a scratch directory).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pc/pc.h"

namespace pc::fake {

// Thrown by pc::exitProgram in the fake, after the exit hook has run.
struct ExitCalled {
    int status;
};

struct PortWrite {
    uint16_t port;
    uint8_t value;
    uint32_t time;  // virtual hundredths when written
};

struct RecordedCommand {
    std::string program;
    std::vector<std::string> words;
    std::string outputFile;  // empty: not redirected
    std::string errorFile;   // empty: not redirected
    bool onTerminal = false;
    bool keepsScreen = false;
    bool stoppable = false;                // run by runStoppableCommand
    std::vector<std::string> environment;  // its "NAME=value" additions
};

// Back to a fresh machine: mode 3, 80 x 25, font query answering 24, video
// memory of blanks in 07h, cursor shape 0607h at 0,0, no keys, shift flags
// 80h (Insert on), clock 0, port 61h 0, no programs, empty environment,
// console empty, exit hook and cleanup cleared.
void reset();

// Video.
void setVideoMode(uint8_t mode, uint8_t columns);
void setFontInfo(uint16_t dx);  // 0: an adapter without the service
// The page as a little-endian word per cell; sized from mode and font info at
// the time of the first videoMemory call after reset.
uint16_t cellAt(uint16_t column, uint16_t row);  // 1-based
uint8_t charAt(uint16_t column, uint16_t row);
uint8_t attrAt(uint16_t column, uint16_t row);
std::string rowText(uint16_t row);  // the characters of a row, as bytes
uint16_t cursorShape();
uint8_t cursorRow();     // 0-based, as last set
uint8_t cursorColumn();  // 0-based
int cursorShapeSets();   // calls of setCursorShape since reset
int cursorPositionSets();
int videoModeQueries();  // calls of getVideoMode since reset

// Keyboard: keystrokes are consumed in order; reading past the end throws
// NoMoreKeys (a test that reads more keys than it scripted is wrong).
struct NoMoreKeys {};
void pushKey(uint8_t character, uint8_t scanCode);
void pushKeyCode(int keyCode);  // 1..255 a character (scan code 0), 256+ an extended key
void pushText(const std::string& text);
// Raw terminal bytes through the terminal's own key decoder; `gapAfter` is
// the virtual silence after them in hundredths (a lone Esc needs one).
void pushTerminalBytes(const std::string& bytes, uint32_t gapAfter = 0);
size_t keysLeft();
void setShiftFlags(uint8_t flags);
uint8_t shiftFlags();
// Called before each keystroke read: lets a test look at the screen at the
// moment the program waits for a key.
void onKeyRead(std::function<void()> hook);

// Called when the program lets time pass (idleUntil), before the clock
// moves: lets a test see a message while it is shown.
void onIdle(std::function<void()> hook);

// Clock.
uint32_t now();
void setClock(uint32_t hundredths);

// Ports.
const std::vector<PortWrite>& portWrites();
void setPortValue(uint16_t port, uint8_t value);  // what portIn answers
uint8_t portValue(uint16_t port);

// Programs: what findProgram finds and what runCommand answers.
void addProgram(const std::string& fileName);
// Result of the next runs of `program` (as the program name in the command);
// with `effect`, called during the run (e.g. to write the output file).
void scriptResult(const std::string& program, int result,
                  std::function<void(const RecordedCommand&)> effect = {});
const std::vector<RecordedCommand>& commands();
// Every name given to fileDelete, in order.
const std::vector<std::string>& deletedFiles();
// A stoppable run of `program` then lasts `hundredths` of virtual time after
// its effect: the caller's whileRunning sees every tenth of a second of it,
// and the onIdle hook is called before each.
void scriptRunTime(const std::string& program, uint32_t hundredths);
// A stoppable run (runStoppableCommand) goes as runCommand does; a script
// whose result is commandCancelled is the user stopping it (its effect runs
// first: what the program wrote before it was stopped).

// The private folder the last tempFilePath made (it is gone once the
// program has exited), or empty.
std::string tempFolder();
// Lines given to reportLater, each followed by "\n".
const std::string& laterReports();
void setEnvironment(const std::string& name, const std::string& value);

// Console output captured as written.
const std::string& console();
void clearConsole();
// Each console write with the hardware cursor where it was written.
struct ConsoleWrite {
    std::string text;
    uint8_t row;  // 0-based, as last set
    uint8_t column;
};
const std::vector<ConsoleWrite>& consoleWrites();
// Lines written with pc::errorLine, each followed by "\n".
const std::string& errorOutput();

}  // namespace pc::fake
