/*
 * Turns keystrokes, shift flags, clock and speaker ports from the pc layer into key codes, waits
 * and tones, and filters text by character sets. Nothing is remembered between calls. Both
 * trimmers run the same in-place routine with different predicates, which come down to the
 * membership test that charAllowed also offers to callers. A tone is held by the delay routine,
 * then silenced.
 */
#include "input/keyboard.h"

#include <cstring>

#include "pc/pc.h"
#include "text/chars.h"

namespace input {

namespace {

// What trimText keeps: the characters it takes as printable.
const char trimSet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz1234567890!@#$%^&*()-_+';<>?/,.'";

constexpr uint8_t speakerGateBits = 0x03;  // timer 2 gate and speaker data, port 61h
constexpr uint16_t portTimer2 = 0x42;
constexpr uint16_t portTimerControl = 0x43;
constexpr uint16_t portSpeaker = 0x61;
constexpr uint8_t timer2SquareWave = 0xB6;
constexpr uint32_t timerClock = 1193181;
// Above this the divisor fits the timer's 16 bits: 1193181 / 19 is 62799, but 1193181 / 18 is
// 66287.
constexpr uint16_t lowestAudible = 18;

}  // namespace

int16_t readKey() {
    pc::Keystroke key = pc::readKeystroke();
    if (key.character != 0) return key.character;
    // Keys without a character start at 256, clear of the character codes: scan code 72 gives 328.
    return static_cast<int16_t>(256 + key.scanCode);
}

uint16_t shiftState(uint16_t selector) {
    uint8_t flags = pc::readShiftFlags();
    uint8_t bit;
    switch (selector) {
    case shiftAll: return flags;
    case shiftInsert: bit = 0x80; break;
    case shiftCapsLock: bit = 0x40; break;
    case shiftNumLock: bit = 0x20; break;
    case shiftScrollLock: bit = 0x10; break;
    case shiftAlt: bit = 0x08; break;
    case shiftCtrl: bit = 0x04; break;
    case shiftLeft: bit = 0x02; break;
    case shiftRight: bit = 0x01; break;
    default: return 0;
    }
    // A set flag returns the selector itself, not 1, so callers compare with 0.
    return (flags & bit) ? selector : 0;
}

// A null set admits nothing, and the exact word "all" admits every character.
uint16_t charAllowed(uint8_t character, const char* allowedSet) {
    if (!allowedSet) return 0;
    if (std::strcmp(allowedSet, "all") == 0) return 1;
    for (const char* p = allowedSet; *p; ++p) {
        if (static_cast<uint8_t>(*p) == character) return 1;
    }
    return 0;
}

namespace {

bool inTrimSet(uint8_t character) { return charAllowed(character, trimSet) != 0; }

bool keptInPath(uint8_t character) { return character >= 0x80 || character == '"' || inTrimSet(character); }

// Done in place: the effect is that of a copy through a work area of textBufferSize bytes,
// without the overrun such an area would suffer from a longer text.
void trimKeeping(char* text, bool (*kept)(uint8_t)) {
    if (!text) return;
    size_t length = std::strlen(text);
    size_t first = 0;
    while (first < length && !kept(static_cast<uint8_t>(text[first]))) ++first;
    // Also catches the empty text, so end - 1 below cannot go under zero.
    if (first == length) {
        text[0] = 0;
        return;
    }
    size_t end = length;  // one past the last admitted character
    while (end - 1 > first && !kept(static_cast<uint8_t>(text[end - 1]))) --end;
    // The ranges may overlap, hence memmove. For "  a b " first is 2 and end is 5, leaving "a b"
    // with its inner blank.
    std::memmove(text, text + first, end - first);
    text[end - first] = 0;
}

}  // namespace

void lowerAscii(char* text) {
    for (; *text; ++text) *text = text::lowerAscii(*text);
}

void trimText(char* text) { trimKeeping(text, inTrimSet); }

void trimPathText(char* text) { trimKeeping(text, keptInPath); }

void delay(uint16_t countLow, uint16_t countHigh) {
    int32_t count = static_cast<int32_t>(static_cast<uint32_t>(countHigh) << 16 | countLow);
    if (count <= 0) return;
    uint32_t start = pc::clockHundredths();
    // Differences taken as signed 32-bit numbers stay right when the clock wraps.
    while (static_cast<int32_t>(pc::clockHundredths() - start) < count) {
        // The loop reads the clock again afterwards, so waking early does not shorten the wait.
        pc::idleUntil(start + static_cast<uint32_t>(count));
    }
}

// A frequency of 18 or less is a silent pause of the same duration.
void tone(uint16_t frequency, int16_t duration) {
    if (frequency > lowestAudible) {
        uint32_t divisor = timerClock / frequency;
        uint8_t gate = pc::portIn(portSpeaker);
        if ((gate & speakerGateBits) == 0) {
            pc::portOut(portSpeaker, static_cast<uint8_t>(gate | speakerGateBits));
            pc::portOut(portTimerControl, timer2SquareWave);
        }
        // Low byte first, as the control byte sets up: 440 gives divisor 2711, sent as 97h, then
        // 0Ah.
        pc::portOut(portTimer2, static_cast<uint8_t>(divisor & 0xFF));
        pc::portOut(portTimer2, static_cast<uint8_t>(divisor >> 8 & 0xFF));
    }
    // Widening keeps the sign across both halves, so a negative duration makes delay return at
    // once.
    int32_t wait = duration;
    delay(static_cast<uint16_t>(static_cast<uint32_t>(wait) & 0xFFFF),
          static_cast<uint16_t>(static_cast<uint32_t>(wait) >> 16));
    pc::portOut(portSpeaker, static_cast<uint8_t>(pc::portIn(portSpeaker) & ~speakerGateBits));
}

}  // namespace input
