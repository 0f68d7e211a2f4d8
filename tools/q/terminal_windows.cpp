// The confirmation screens' terminal on the Windows console: CONIN$ for
// keys (ReadConsoleInputW, no line editing, no echo) and a console screen
// buffer of our own, made active while the screens are up and the user's
// put back after. The screens are bytes with a few escape sequences (the
// cursor put at a row, the screen cleared, reverse video on and off);
// these are carried out here with the console API, since a console's
// virtual-terminal mode cannot be counted on (wine's takes the mode but
// leaves the sequences in the buffer as characters).
#include <windows.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "confirm.h"
#include "windows/system.h"
#include "windows/wide.h"

namespace q {

namespace {

// The user's console as we found it, for restoreTerminalNow() on the
// console control handler's thread.
std::atomic<bool> screenShown{false};
HANDLE userScreen = nullptr;
HANDLE consoleInput = nullptr;
DWORD savedInputMode = 0;

// Set by interruptTerminal(): a Ctrl+C that came as a console event (wine
// sends it so even with processed input off) is an answer too.
HANDLE interrupted = nullptr;

WORD reversed(WORD attribute) {
    return static_cast<WORD>((attribute & 0xff00) | ((attribute & 0x0f) << 4) | ((attribute & 0xf0) >> 4));
}

}  // namespace

struct Terminal::Device {
    HANDLE input = nullptr;
    HANDLE user = nullptr;    // the screen buffer that was active
    HANDLE screen = nullptr;  // ours
    WORD normal = 0x07;
    std::string repeat;  // a key the console reported held down, still to give
    unsigned repeats = 0;
    wchar_t highSurrogate = 0;

    // Parameters of a CSI sequence, empty ones as 0.
    static std::vector<int> parameters(std::string_view s) {
        std::vector<int> out{0};
        for (char c : s) {
            if (c == ';')
                out.push_back(0);
            else if (c >= '0' && c <= '9')
                out.back() = out.back() * 10 + (c - '0');
        }
        return out;
    }

    void text(std::string_view bytes) {
        if (bytes.empty()) return;
        std::wstring wide = windows::widen(bytes);
        DWORD written = 0;
        WriteConsoleW(screen, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    }

    void sequence(std::string_view params, char final) {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        GetConsoleScreenBufferInfo(screen, &info);
        if (!params.empty() && params[0] == '?') return;  // the alternate screen is a buffer of our own
        std::vector<int> p = parameters(params);
        switch (final) {
        case 'm':
            for (int v : p) {
                if (v == 0 || v == 27) SetConsoleTextAttribute(screen, normal);
                if (v == 7) SetConsoleTextAttribute(screen, reversed(normal));
            }
            break;
        case 'H': {
            int row = p.size() > 0 && p[0] > 0 ? p[0] : 1;
            int col = p.size() > 1 && p[1] > 0 ? p[1] : 1;
            COORD at{static_cast<SHORT>(info.srWindow.Left + col - 1),
                     static_cast<SHORT>(info.srWindow.Top + row - 1)};
            SetConsoleCursorPosition(screen, at);
            break;
        }
        case 'J':
            if (p[0] == 2) {
                DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y), done = 0;
                FillConsoleOutputCharacterW(screen, L' ', cells, COORD{0, 0}, &done);
                FillConsoleOutputAttribute(screen, normal, cells, COORD{0, 0}, &done);
            }
            break;
        default: break;
        }
    }
};

bool interruptTerminal() {
    if (!screenShown.load() || !interrupted) return false;
    SetEvent(interrupted);
    return true;
}

Terminal::~Terminal() {
    if (!device_) return;
    if (screenShown.exchange(false)) {
        SetConsoleActiveScreenBuffer(device_->user);
        SetConsoleMode(device_->input, savedInputMode);
    }
    CloseHandle(device_->screen);
    CloseHandle(device_->user);
    CloseHandle(device_->input);
    delete device_;
}

bool Terminal::open(std::string& error) {
    constexpr DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    HANDLE input =
        CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE user =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD mode = 0;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    HANDLE screen = INVALID_HANDLE_VALUE;
    if (input != INVALID_HANDLE_VALUE && user != INVALID_HANDLE_VALUE && GetConsoleMode(input, &mode) &&
        GetConsoleScreenBufferInfo(user, &info))
        screen = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, share, nullptr,
                                           CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (screen == INVALID_HANDLE_VALUE) {
        error = std::string("no console to ask on: ") + std::strerror(windows::errnoFor(GetLastError()));
        if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
        if (user != INVALID_HANDLE_VALUE) CloseHandle(user);
        return false;
    }
    if (!interrupted) interrupted = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ResetEvent(interrupted);
    device_ = new Device;
    device_->input = input;
    device_->user = user;
    device_->screen = screen;
    device_->normal = info.wAttributes & 0xff;
    // The screen is the window's size, so that nothing is drawn out of view.
    COORD size{static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1),
               static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1)};
    SetConsoleScreenBufferSize(screen, size);
    SetConsoleMode(screen, ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT);
    SetConsoleTextAttribute(screen, device_->normal);
    userScreen = user;
    consoleInput = input;
    savedInputMode = mode;
    // Keys one at a time and Ctrl+C as a key; window changes reported.
    SetConsoleMode(input, ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS | (mode & ENABLE_QUICK_EDIT_MODE));
    FlushConsoleInputBuffer(input);
    SetConsoleActiveScreenBuffer(screen);
    screenShown.store(true);
    return true;
}

void Terminal::write(std::string_view bytes) {
    size_t i = 0, run = 0;
    while (i < bytes.size()) {
        if (bytes[i] != '\x1b' || i + 1 >= bytes.size() || bytes[i + 1] != '[') {
            ++i;
            continue;
        }
        device_->text(bytes.substr(run, i - run));
        size_t end = i + 2;
        while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7e)) ++end;
        if (end >= bytes.size()) {
            run = i = bytes.size();
            break;
        }
        device_->sequence(bytes.substr(i + 2, end - i - 2), bytes[end]);
        run = i = end + 1;
    }
    device_->text(bytes.substr(run));
}

std::string Terminal::readKey() {
    Device& d = *device_;
    if (d.repeats > 0) {
        --d.repeats;
        return d.repeat;
    }
    for (;;) {
        HANDLE waits[2] = {d.input, interrupted};
        DWORD woke = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
        if (woke == WAIT_OBJECT_0 + 1) {
            ResetEvent(interrupted);
            return "\x03";
        }
        if (woke != WAIT_OBJECT_0) return {};
        INPUT_RECORD record{};
        DWORD got = 0;
        if (!ReadConsoleInputW(d.input, &record, 1, &got)) return {};
        if (got == 0) continue;
        if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) return std::string(resizeKey);
        if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
        const KEY_EVENT_RECORD& k = record.Event.KeyEvent;
        std::string key;
        wchar_t c = k.uChar.UnicodeChar;
        // The keys the screens know, as a terminal sends them; the console
        // gives Esc (under wine) and the navigation keys with no character.
        switch (k.wVirtualKeyCode) {
        case VK_ESCAPE: key = "\x1b"; break;
        case VK_UP: key = "\x1b[A"; break;
        case VK_DOWN: key = "\x1b[B"; break;
        case VK_PRIOR: key = "\x1b[5~"; break;
        case VK_NEXT: key = "\x1b[6~"; break;
        default:
            if (c >= 0xD800 && c < 0xDC00) {
                d.highSurrogate = c;
                continue;
            }
            if (c == 0) continue;  // a shift key alone, or one that means nothing here
            if (c >= 0xDC00 && c < 0xE000 && d.highSurrogate) {
                wchar_t pair[2] = {d.highSurrogate, c};
                key = windows::narrow(std::wstring_view(pair, 2));
            } else {
                key = windows::narrow(std::wstring_view(&c, 1));
            }
            d.highSurrogate = 0;
        }
        if (k.wRepeatCount > 1) {
            d.repeat = key;
            d.repeats = k.wRepeatCount - 1u;
        }
        return key;
    }
}

ScreenSize Terminal::screen() const {
    ScreenSize s;
    s.utf8 = true;  // the console shows Unicode
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(device_->screen, &info)) {
        s.cols = info.srWindow.Right - info.srWindow.Left + 1;
        s.rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    }
    return s;
}

void restoreTerminalNow() {
    if (!screenShown.exchange(false)) return;
    SetConsoleActiveScreenBuffer(userScreen);
    SetConsoleMode(consoleInput, savedInputMode);
}

}  // namespace q
