// Waiting for keys: the console's key events decoded as they come, Ctrl+C
// from the control handler, a delay that sounds the speaker, and the stop of
// a search the keyboard ends.
#include <windows.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>

#include "pc/console/console_keys.h"
#include "pc/console/session_state.h"
#include "posix/process.h"

namespace pc::session {

namespace {

constexpr pc::codec::BiosKey ctrlC{0x03, 0x2E};

void decode(const KEY_EVENT_RECORD& record) {
    State& s = state();
    s.modifierBits = pc::console::shiftFlagBits(record.dwControlKeyState);
    pc::console::KeyEvent event{record.bKeyDown != FALSE, record.wVirtualKeyCode, record.wVirtualScanCode,
                                static_cast<char16_t>(record.uChar.UnicodeChar), record.dwControlKeyState};
    std::optional<pc::codec::BiosKey> key = pc::console::biosKeyOf(event);
    if (record.bKeyDown || key) {
        char line[128];
        std::snprintf(line, sizeof line, "event %d %04X %04X %04X %08lX -> %s%02X %02X at %llu\n",
                      record.bKeyDown ? 1 : 0, record.wVirtualKeyCode, record.wVirtualScanCode,
                      record.uChar.UnicodeChar, static_cast<unsigned long>(record.dwControlKeyState),
                      key ? "" : "none ", key ? key->character : 0, key ? key->scanCode : 0,
                      static_cast<unsigned long long>(nowMs()));
        logLine(line);
    }
    if (!key) return;
    for (WORD i = 0; i < std::max<WORD>(record.wRepeatCount, 1); ++i) s.keys.push_back(*key);
}

// The timer's input clock: a divisor of n sounds 1193182 / n Hz.
constexpr uint32_t timerClock = 1193182;

}  // namespace

void readAvailableInput() {
    State& s = state();
    for (int n = pendingCtrlC.exchange(0); n > 0; --n) s.keys.push_back(ctrlC);
    for (;;) {
        DWORD count = 0;
        if (!GetNumberOfConsoleInputEvents(s.input, &count) || count == 0) return;
        INPUT_RECORD records[64];
        DWORD read = 0;
        if (!ReadConsoleInputW(s.input, records, std::min<DWORD>(count, 64), &read) || read == 0) return;
        for (DWORD i = 0; i < read; ++i) {
            if (records[i].EventType == KEY_EVENT) decode(records[i].Event.KeyEvent);
        }
    }
}

void waitForInput(int64_t deadlineMs) {
    ensureTakenOver();
    State& s = state();
    for (;;) {
        readAvailableInput();
        if (deadlineMs < 0 && !s.keys.empty()) return;
        int64_t now = static_cast<int64_t>(nowMs());
        if (deadlineMs >= 0 && now >= deadlineMs) return;
        DWORD timeout =
            deadlineMs < 0 ? INFINITE : static_cast<DWORD>(std::min<int64_t>(deadlineMs - now, 1 << 30));
        HANDLE handles[2] = {s.input, wakeEvent};
        WaitForMultipleObjects(wakeEvent != nullptr ? 2 : 1, handles, FALSE, timeout);
    }
}

void pauseUntil(int64_t deadlineMs) {
    State& s = state();
    int64_t left = deadlineMs - static_cast<int64_t>(nowMs());
    if (s.speakerOn && s.divisor != 0 && left > 0) {
        // The tone for as long as the program lets it sound. Beep takes
        // 37 Hz to 32767 Hz.
        DWORD frequency = std::clamp<DWORD>(timerClock / s.divisor, 37, 32767);
        logLine("tone " + std::to_string(frequency) + " " + std::to_string(left) + "\n");
        Beep(frequency, static_cast<DWORD>(left));
    }
    if (takenOver()) {
        waitForInput(deadlineMs);
        return;
    }
    sleepUntil(deadlineMs);
}

bool keyWaiting() {
    ensureTakenOver();
    readAvailableInput();
    return !state().keys.empty();
}

pc::codec::BiosKey takeKey() {
    State& s = state();
    pc::codec::BiosKey key = s.keys.front();
    s.keys.pop_front();
    return key;
}

std::deque<pc::codec::BiosKey>& keys() { return state().keys; }

uint8_t modifierFlags() { return state().modifierBits; }

// The child's job goes whole, before the child is reaped.
void stopChildTree(pid_t pid) {
    posix::signalRunningChild(SIGTERM);
    posix::childEndsWithin(pid, 100);
}

// The console has no job control.
bool suspendsOnCtrlZ() { return false; }

void suspendWithChild() {}

}  // namespace pc::session
