// The terminal key decoder under any bytes and any timing.
//
// The input is a list of steps. Each step feeds raw bytes, lets time pass,
// or feeds a probe whose outcome is known: plain printable text after the
// decoder has settled, or a whole escape sequence followed by a marker
// letter. Throughout:
//   - every key is a pair the PC BIOS gives for some key;
//   - never more keys than bytes came in (nothing invented);
//   - a second decoder fed the same bytes one at a time at the same moments
//     gives the same keys (splitting a write changes nothing);
//   - the timeout it reports is -1 or within the Esc timeout, and once that
//     time has passed nothing is pending any more (nothing held forever);
//   - printable text typed while nothing is pending comes out as itself;
//   - a complete escape sequence gives at most one key and leaks none of its
//     bytes as typed characters: the marker after it comes out alone.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "pc/codec/key_decoder.h"
#include "tests/support/fuzz_input.h"

using pc::codec::BiosKey;
using pc::codec::KeyDecoder;

namespace {

[[noreturn]] void fail(const char* what, const BiosKey* key = nullptr) {
    if (key)
        std::fprintf(stderr, "key decoder: %s (character %02Xh, scan %02Xh)\n", what, key->character,
                     key->scanCode);
    else
        std::fprintf(stderr, "key decoder: %s\n", what);
    std::abort();
}

// US layout scan codes of printable ASCII, written out from the keyboard.
struct Layout {
    uint8_t scan[128] = {};
    Layout() {
        const struct {
            uint8_t first;
            const char* plain;
            const char* shifted;
        } rows[] = {{0x02, "1234567890-=", "!@#$%^&*()_+"},
                    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
                    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
                    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"}};
        for (const auto& row : rows)
            for (int i = 0; row.plain[i]; ++i) {
                scan[static_cast<uint8_t>(row.plain[i])] = static_cast<uint8_t>(row.first + i);
                scan[static_cast<uint8_t>(row.shifted[i])] = static_cast<uint8_t>(row.first + i);
            }
        scan[0x20] = 0x39;
    }
};
const Layout layout;

// Scan codes of the keys that come with character 0: Ctrl+2, the Alt forms
// of the main block, the function keys in all their shifts, the cursor and
// editing block with Ctrl and Alt, Alt+digits, F11/F12.
bool extendedScan(uint8_t s) {
    if (s == 0x01 || s == 0x03 || s == 0x0E || s == 0x0F) return true;
    if (s >= 0x10 && s <= 0x1C) return true;               // Alt+Q..], Alt+Enter
    if (s >= 0x1E && s <= 0x29) return true;               // Alt+A..`
    if (s >= 0x2B && s <= 0x35) return true;               // Alt+\..Alt+/
    if (s == 0x37 || s == 0x4A || s == 0x4E) return true;  // Alt forms of the keypad
    if (s >= 0x3B && s <= 0x53) return true;               // F1..F10, keypad and editing block
    if (s >= 0x54 && s <= 0x71) return true;               // Shift, Ctrl, Alt F1..F10
    if (s >= 0x73 && s <= 0xA5) return true;               // Ctrl/Alt cursor keys, Alt+digits, F11/F12
    return false;
}

// Keypad keys with Num Lock: their character and their own scan code.
bool keypadPair(const BiosKey& k) {
    static const uint8_t digitScan[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
    if (k.character >= '0' && k.character <= '9') return k.scanCode == digitScan[k.character - '0'];
    switch (k.character) {
    case '*': return k.scanCode == 0x37;
    case '+': return k.scanCode == 0x4E;
    case '-': return k.scanCode == 0x4A;
    case '.': return k.scanCode == 0x53;
    case '/': return k.scanCode == 0x35;
    default: return false;
    }
}

bool validPair(const BiosKey& k, bool utf8) {
    uint8_t c = k.character, s = k.scanCode;
    if (c == 0) return extendedScan(s);
    if (s == 0) return utf8 ? c >= 0x7F : c >= 0x80;  // a typed character of code page 437
    if (c >= 0x20 && c <= 0x7E) return s == layout.scan[c] || keypadPair(k);
    if (c >= 0x01 && c <= 0x1A) {
        // Ctrl+letter, and the keys whose own code it is.
        if (s == layout.scan['a' + c - 1]) return true;
        return (c == 0x08 && s == 0x0E) || (c == 0x09 && s == 0x0F) || (c == 0x0D && s == 0x1C) ||
               (c == 0x0A && s == 0x1C);
    }
    switch (c) {
    case 0x1B: return s == 0x01 || s == 0x1A;
    case 0x1C: return s == 0x2B;
    case 0x1D: return s == 0x1B;
    case 0x1E: return s == 0x07;
    case 0x1F: return s == 0x0C;
    case 0x7F: return s == 0x0E;  // Ctrl+Backspace
    default: return false;
    }
}

struct Run {
    KeyDecoder whole;
    KeyDecoder split;
    bool utf8;
    uint64_t now = 0;
    size_t bytesIn = 0;
    size_t keysOut = 0;

    explicit Run(bool u) : whole(u), split(u), utf8(u) {}

    void check(const std::vector<BiosKey>& a, const std::vector<BiosKey>& b) {
        if (a != b) fail("splitting the bytes changed the keys");
        for (const BiosKey& k : a)
            if (!validPair(k, utf8)) fail("not a BIOS key", &k);
        keysOut += a.size();
        if (keysOut > bytesIn) fail("more keys than bytes");
        for (const KeyDecoder* d : {&whole, &split}) {
            int wait = d->msUntilTimeout(now);
            if (wait < -1 || wait > static_cast<int>(pc::codec::escTimeoutMs)) fail("timeout out of range");
        }
        if (whole.msUntilTimeout(now) != split.msUntilTimeout(now)) fail("the two decoders disagree on time");
    }

    std::vector<BiosKey> feed(const uint8_t* bytes, size_t n) {
        std::vector<BiosKey> a, b;
        whole.feed(bytes, n, now, a);
        for (size_t i = 0; i < n; ++i) split.feed(bytes + i, 1, now, b);
        bytesIn += n;
        check(a, b);
        return a;
    }

    std::vector<BiosKey> wait(uint64_t ms) {
        now += ms;
        std::vector<BiosKey> a, b;
        whole.idle(now, a);
        split.idle(now, b);
        check(a, b);
        return a;
    }

    // Lets the Esc timeout pass: afterwards nothing may be pending.
    void settle() {
        int left = whole.msUntilTimeout(now);
        if (left >= 0) wait(static_cast<uint64_t>(left));
        if (whole.msUntilTimeout(now) != -1) fail("bytes still pending after their timeout");
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    support::FuzzInput in(data, size);
    Run run((in.byte() & 1) == 0);
    while (!in.empty()) {
        uint8_t op = in.byte();
        switch (op % 5) {
        case 0:
        case 1: {  // raw bytes, after a short gap
            run.now += op / 5 % 40;
            uint8_t chunk[64];
            size_t n = in.byte() % sizeof chunk + 1;
            for (size_t i = 0; i < n; ++i) chunk[i] = in.byte();
            run.feed(chunk, n);
            break;
        }
        case 2:  // time passes
            run.wait(in.byte() % 60);
            break;
        case 3: {  // plain text typed while nothing is pending
            run.settle();
            run.now += 1;
            uint8_t text[32];
            size_t n = in.byte() % sizeof text + 1;
            for (size_t i = 0; i < n; ++i) text[i] = static_cast<uint8_t>(0x20 + in.byte() % 0x5F);
            std::vector<BiosKey> keys = run.feed(text, n);
            if (keys.size() != n) fail("printable text lost or grew");
            for (size_t i = 0; i < n; ++i)
                if (keys[i].character != text[i] || keys[i].scanCode != layout.scan[text[i]])
                    fail("printable text changed", &keys[i]);
            break;
        }
        case 4: {  // a whole CSI or SS3 sequence, maybe with Alt, then a marker
            run.settle();
            run.now += 1;
            uint8_t seq[48];
            size_t n = 0;
            if (op & 0x10) seq[n++] = 0x1B;
            seq[n++] = 0x1B;
            seq[n++] = (op & 0x20) ? 'O' : '[';
            size_t params = in.byte() % 12;
            // A digit first: "[[" and "[M" are other forms with bytes of their own.
            if (params > 0) seq[n++] = static_cast<uint8_t>('0' + in.byte() % 10);
            for (size_t i = 1; i < params; ++i) {
                uint8_t p = in.byte() % 12;
                seq[n++] = p < 10 ? static_cast<uint8_t>('0' + p) : (p == 10 ? ';' : ':');
            }
            uint8_t final = static_cast<uint8_t>(0x40 + in.byte() % 0x3F);
            if (params == 0 && !(op & 0x20) && (final == '[' || final == 'M')) final = 'A';
            seq[n++] = final;
            seq[n++] = 'q';
            std::vector<BiosKey> keys = run.feed(seq, n);
            if (keys.empty() || keys.size() > 2) fail("a whole sequence did not give at most one key");
            const BiosKey& last = keys.back();
            if (last.character != 'q' || last.scanCode != 0x10) fail("the marker after a sequence", &last);
            // Only CSI u and CSI 27;m;c~ carry a typed character, and SS3 the
            // application keypad's (finals j..y and X); any other printable
            // key is a byte of the sequence leaking out.
            bool carriesCharacter = (op & 0x20) ? ((final >= 'j' && final <= 'y') || final == 'X')
                                                : (final == 'u' || final == '~');
            if (keys.size() == 2 && keys[0].character > 0x20 && keys[0].character < 0x7F && !carriesCharacter)
                fail("a sequence came out as a typed character", &keys[0]);
            break;
        }
        }
    }
    run.settle();
    return 0;
}
