// Keyboard, character classes, trimming, delay and tones.
#pragma once

#include <cstdint>

namespace input {

// The longest text a field, the prompt line and the run's state hold, and
// the size of a buffer for one (with its terminator).
constexpr uint16_t textLimit = 255;
constexpr uint16_t textBufferSize = textLimit + 1;

// Key codes: a character's code 1..255, or 256 + scan code for a key without
// a character.
enum : int16_t {
    keyCtrlA = 1,
    keyCtrlD = 4,
    keyCtrlE = 5,
    keyCtrlF = 6,
    keyCtrlG = 7,
    keyBackspace = 8,
    keyTab = 9,
    keyEnter = 13,
    keyCtrlS = 19,
    keyCtrlX = 24,
    keyCtrlY = 25,
    keyEsc = 27,
    keyShiftTab = 271,
    keyHome = 327,
    keyUp = 328,
    keyLeft = 331,
    keyRight = 333,
    keyEnd = 335,
    keyDown = 336,
    keyIns = 338,
    keyDel = 339,
};

// Shift-state selectors.
enum : uint16_t {
    shiftAll = 255,
    shiftInsert = 338,
    shiftCapsLock = 64,
    shiftNumLock = 32,
    shiftScrollLock = 16,
    shiftAlt = 8,
    shiftCtrl = 4,
    shiftLeft = 2,
    shiftRight = 1,
};

int16_t readKey();
uint16_t shiftState(uint16_t selector);
// "all" admits every character; any other set exactly its own characters.
uint16_t charAllowed(uint8_t character, const char* allowedSet);
// text::lowerAscii over the text, in place (option letters: a CP437 letter
// above 7Fh is no option).
void lowerAscii(char* text);
// Strips the runs of characters outside the trim set from both ends; the text
// has at most textLimit characters.
void trimText(char* text);
// As trimText, for a path: every character from 80h up counts as printable
// (the letters of a name beyond ASCII: "caf\x82" stays whole), and so does
// the double quote, which opens or closes a pattern with blanks in it.
void trimPathText(char* text);
// Waits count hundredths of a second, the count given as its 16-bit halves.
void delay(uint16_t countLow, uint16_t countHigh);
// Sounds the speaker; 18 Hz or less is silence for the duration.
void tone(uint16_t frequency, int16_t duration);

}  // namespace input
