// Terminal bytes to BIOS keystrokes.
//
// The terminals we meet (xterm and its kin, tmux, screen, rxvt, the Linux
// console) send a key either as one byte, as a UTF-8 character, or as an
// escape sequence: CSI (Esc [) or SS3 (Esc O), with xterm's modifier
// parameter or rxvt's ~ $ ^ @ endings. An Esc in front of any of them means
// Alt. Every key comes out as the pair the PC BIOS gives for it.
#include "pc/codec/key_decoder.h"

#include "pc/codec/bios_keys.h"

#include <optional>

#include "text/cp437.h"
#include "text/utf8.h"

namespace pc::codec {
namespace {

constexpr uint8_t escByte = 0x1B;

// ---- Escape sequences -----------------------------------------------------

// xterm's modifier parameter: 1 + Shift 1 + Alt 2 + Ctrl 4 + Meta 8.
unsigned xtermModifiers(unsigned parameter) {
    if (parameter < 2) return 0;
    unsigned bits = parameter - 1;
    unsigned mods = 0;
    if (bits & 1) mods |= modShift;
    if (bits & (2 | 8)) mods |= modAlt;
    if (bits & 4) mods |= modCtrl;
    return mods;
}

struct Parameters {
    unsigned value[8] = {};
    size_t count = 0;
    bool privateMarker = false;  // < = > ? first: mouse and report forms
    bool intermediates = false;
};

Parameters parseParameters(const uint8_t* from, const uint8_t* to) {
    Parameters p;
    if (from == to) return p;
    p.privateMarker = *from >= 0x3C && *from <= 0x3F;
    bool inSubParameter = false;
    p.count = 1;
    for (const uint8_t* c = from; c != to; ++c) {
        if (*c >= '0' && *c <= '9') {
            if (inSubParameter || p.count > std::size(p.value)) continue;
            unsigned& v = p.value[p.count - 1];
            v = v * 10 + (*c - '0');
            if (v > 65535) v = 65535;
        } else if (*c == ';') {
            ++p.count;
            inSubParameter = false;
        } else if (*c == ':') {
            inSubParameter = true;
        } else if (*c >= 0x3C && *c <= 0x3F) {
            p.privateMarker = true;
        } else {
            p.intermediates = true;
        }
    }
    if (p.count > std::size(p.value)) p.count = std::size(p.value);
    return p;
}

// The letter keys shared by CSI and SS3: cursor block and F1..F4.
std::optional<NamedKey> letterKey(uint8_t final) {
    switch (final) {
    case 'A': return NamedKey::up;
    case 'B': return NamedKey::down;
    case 'C': return NamedKey::right;
    case 'D': return NamedKey::left;
    case 'H': return NamedKey::home;
    case 'F': return NamedKey::end;
    case 'E':
    case 'G': return NamedKey::center;
    case 'P': return NamedKey::f1;
    case 'Q': return NamedKey::f2;
    case 'R': return NamedKey::f3;
    case 'S': return NamedKey::f4;
    default: return std::nullopt;
    }
}

std::optional<NamedKey> rxvtArrow(uint8_t final) {
    switch (final) {
    case 'a': return NamedKey::up;
    case 'b': return NamedKey::down;
    case 'c': return NamedKey::right;
    case 'd': return NamedKey::left;
    default: return std::nullopt;
    }
}

// The number before ~ $ ^ @: VT220 editing keys and function keys. rxvt
// sends Shift+F3..F10 as the VT220's F13..F20 (25~..34~); its Shift+F1 and
// Shift+F2 are F11 and F12 (23~, 24~) and cannot be told apart.
std::optional<BiosKey> tildeKey(unsigned number, unsigned mods) {
    switch (number) {
    case 1:
    case 7: return namedKey(NamedKey::home, mods);
    case 2: return namedKey(NamedKey::insert, mods);
    case 3: return namedKey(NamedKey::del, mods);
    case 4:
    case 8: return namedKey(NamedKey::end, mods);
    case 5: return namedKey(NamedKey::pageUp, mods);
    case 6: return namedKey(NamedKey::pageDown, mods);
    case 23: return namedKey(NamedKey::f11, mods);
    case 24: return namedKey(NamedKey::f12, mods);
    case 25: return namedKey(NamedKey::f3, mods | modShift);
    case 26: return namedKey(NamedKey::f4, mods | modShift);
    default: break;
    }
    if (number >= 11 && number <= 15) return namedKey(functionKey(static_cast<int>(number - 11)), mods);
    if (number >= 17 && number <= 21) return namedKey(functionKey(static_cast<int>(number - 12)), mods);
    if (number >= 28 && number <= 29)
        return namedKey(functionKey(static_cast<int>(number - 24)), mods | modShift);
    if (number >= 31 && number <= 34)
        return namedKey(functionKey(static_cast<int>(number - 25)), mods | modShift);
    return std::nullopt;  // 200~ and 201~ (paste brackets) among them
}

std::optional<BiosKey> csiKey(const Parameters& p, uint8_t final, unsigned mods) {
    if (p.privateMarker || p.intermediates) return std::nullopt;
    switch (final) {
    case '~':
    case '$':
    case '^':
    case '@': {
        if (p.count == 0) return std::nullopt;
        if (final == '~' && p.count >= 2) mods |= xtermModifiers(p.value[1]);
        if (final == '$') mods |= modShift;
        if (final == '^') mods |= modCtrl;
        if (final == '@') mods |= modCtrl | modShift;
        if (final == '~' && p.value[0] == 27 && p.count >= 3) return charWithModifiers(p.value[2], mods);
        return tildeKey(p.value[0], mods);
    }
    case 'u':
        if (p.count == 0) return std::nullopt;
        if (p.count >= 2) mods |= xtermModifiers(p.value[1]);
        return charWithModifiers(p.value[0], mods);
    case 'Z': return namedKey(NamedKey::tab, mods | modShift);
    default: break;
    }
    if (auto key = letterKey(final)) {
        // CSI 1;m X. A first parameter other than 1 is not a key: CSI r;c R
        // is the terminal's cursor position report.
        if (p.count >= 2) {
            if (p.value[0] > 1) return std::nullopt;
            mods |= xtermModifiers(p.value[1]);
        } else if (p.count == 1) {
            mods |= xtermModifiers(p.value[0]);
        }
        return namedKey(*key, mods);
    }
    if (auto arrow = rxvtArrow(final)) {
        if (p.count != 0) return std::nullopt;
        return namedKey(*arrow, mods | modShift);
    }
    return std::nullopt;  // focus reports, mouse reports and the rest
}

std::optional<BiosKey> ss3Key(const Parameters& p, uint8_t final, unsigned mods) {
    if (p.privateMarker || p.intermediates) return std::nullopt;
    if (p.count >= 1) mods |= xtermModifiers(p.value[p.count - 1]);
    if (auto key = letterKey(final)) return namedKey(*key, mods);
    if (auto arrow = rxvtArrow(final)) return namedKey(*arrow, mods | modCtrl);
    // The application keypad, as the keys give with Num Lock on.
    static constexpr uint8_t keypadDigitScan[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B,
                                                    0x4C, 0x4D, 0x47, 0x48, 0x49};
    if (final >= 'p' && final <= 'y')
        return BiosKey{static_cast<uint8_t>('0' + final - 'p'), keypadDigitScan[final - 'p']};
    switch (final) {
    case 'M': return BiosKey{0x0D, 0x1C};
    case 'j': return BiosKey{'*', 0x37};
    case 'k': return BiosKey{'+', 0x4E};
    case 'l': return BiosKey{',', 0x33};
    case 'm': return BiosKey{'-', 0x4A};
    case 'n': return BiosKey{'.', 0x53};
    case 'o': return BiosKey{'/', 0x35};
    case 'X': return BiosKey{'=', 0x0D};
    default: return std::nullopt;
    }
}

void emit(std::vector<BiosKey>& out, std::optional<BiosKey> key) {
    if (key) out.push_back(*key);
}

// What became of the bytes pending after an Esc.
struct Progress {
    bool complete;  // false: wait for more
    size_t reread;  // complete: bytes from here on are read again afresh
};

constexpr Progress waitForMore{false, 0};

constexpr bool isFinal(uint8_t c) { return c >= 0x40 && c <= 0x7E; }

// p[0] is Esc, p[1] is [ or O. The last byte is the one that just came;
// all before it were found incomplete.
Progress parseSequence(const uint8_t* p, size_t n, unsigned mods, std::vector<BiosKey>& out) {
    if (n == 2) return waitForMore;
    uint8_t last = p[n - 1];
    if (p[1] == 'O') {
        if (last >= 0x30 && last <= 0x3F) return waitForMore;
        if (!isFinal(last)) return {true, n - 1};  // malformed: drop it, read the byte again
        emit(out, ss3Key(parseParameters(p + 2, p + n - 1), last, mods));
        return {true, n};
    }
    if (p[2] == '[') {  // Linux console F1..F5: Esc [ [ A..E
        if (n == 3) return waitForMore;
        if (last < 0x20 || last > 0x7E) return {true, n - 1};
        if (last >= 'A' && last <= 'E') out.push_back(namedKey(functionKey(last - 'A'), mods));
        return {true, n};
    }
    if (p[2] == 'M') {  // X10 mouse report: three raw bytes follow
        return n < 6 ? waitForMore : Progress{true, n};
    }
    bool privateMarker = p[2] >= 0x3C && p[2] <= 0x3F;
    bool intermediate = false;
    for (size_t j = 2; j < n; ++j) {
        uint8_t c = p[j];
        bool final = isFinal(c) || (c == '$' && !privateMarker && !intermediate);  // rxvt's Shift
        if (final) {
            emit(out, csiKey(parseParameters(p + 2, p + j), c, mods));
            return {true, j + 1};
        }
        if (c >= 0x20 && c <= 0x2F) {
            intermediate = true;
        } else if (c < 0x30 || c > 0x3F) {
            return {true, j};  // a control or high byte ends a malformed sequence
        }
    }
    return waitForMore;
}

Progress parseEscape(const uint8_t* p, size_t n, std::vector<BiosKey>& out) {
    if (n == 1) return waitForMore;
    uint8_t b = p[1];
    if (b == escByte) {
        if (n == 2) return waitForMore;
        if (p[2] == '[' || p[2] == 'O') {
            Progress r = parseSequence(p + 1, n - 1, modAlt, out);
            if (r.complete) r.reread += 1;
            return r;
        }
        out.push_back(plainByte(escByte));  // the first Esc stood alone
        return {true, 1};
    }
    if (b == '[' || b == 'O') return parseSequence(p, n, 0, out);
    if (b >= 0x80) return {true, 1};  // no Alt form: the character counts as typed
    out.push_back(altOfScan(plainByte(b).scanCode));
    return {true, n};
}

}  // namespace

KeyDecoder::KeyDecoder(bool utf8) : utf8_(utf8) {}

void KeyDecoder::feed(const uint8_t* bytes, size_t length, uint64_t nowMs, std::vector<BiosKey>& out) {
    if (length == 0) return;
    // Pending bytes whose time ran out before these came are settled first:
    // an Esc typed, a pause, then a letter is Esc and the letter, not Alt.
    idle(nowMs, out);
    for (size_t i = 0; i < length; ++i) take(bytes[i], out);
    if (pendingLength_ != 0 || swallowing_) pendingSinceMs_ = nowMs;
}

void KeyDecoder::idle(uint64_t nowMs, std::vector<BiosKey>& out) {
    if (pendingLength_ == 0 && !swallowing_) return;
    if (nowMs < pendingSinceMs_ + escTimeoutMs) return;
    swallowing_ = false;
    bool onlyEscapes = pendingLength_ <= 2;
    for (size_t i = 0; i < pendingLength_; ++i) onlyEscapes = onlyEscapes && pending_[i] == escByte;
    if (onlyEscapes)
        for (size_t i = 0; i < pendingLength_; ++i) out.push_back(plainByte(escByte));
    pendingLength_ = 0;
}

int KeyDecoder::msUntilTimeout(uint64_t nowMs) const {
    if (pendingLength_ == 0 && !swallowing_) return -1;
    uint64_t due = pendingSinceMs_ + escTimeoutMs;
    return nowMs >= due ? 0 : static_cast<int>(due - nowMs);
}

void KeyDecoder::take(uint8_t b, std::vector<BiosKey>& out) {
    if (swallowing_) {
        if (b >= 0x20 && b <= 0x7E) {
            if (isFinal(b)) swallowing_ = false;
            return;
        }
        swallowing_ = false;  // cannot belong to the sequence: a key of its own
    }
    if (pendingLength_ == 0) {
        if (b == escByte) {
            pending_[pendingLength_++] = b;
        } else if (b < 0x80) {
            out.push_back(plainByte(b));
        } else if (!utf8_) {
            out.push_back({b, 0});
        } else {
            takeUtf8(b, out);
        }
        return;
    }
    if (pending_[0] != escByte) {
        takeUtf8(b, out);
        return;
    }
    pending_[pendingLength_++] = b;
    takeAfterEsc(out);
}

void KeyDecoder::takeAfterEsc(std::vector<BiosKey>& out) {
    Progress r = parseEscape(pending_, pendingLength_, out);
    if (!r.complete) {
        if (pendingLength_ == sizeof pending_) {
            // Longer than any key: drop it up to its final byte.
            swallowing_ = true;
            pendingLength_ = 0;
        }
        return;
    }
    uint8_t rest[sizeof pending_];
    size_t restLength = pendingLength_ - r.reread;
    for (size_t i = 0; i < restLength; ++i) rest[i] = pending_[r.reread + i];
    pendingLength_ = 0;
    for (size_t i = 0; i < restLength; ++i) take(rest[i], out);
}

void KeyDecoder::takeUtf8(uint8_t b, std::vector<BiosKey>& out) {
    if (pendingLength_ == 0) {
        if (text::utf8Following(b) != 0) pending_[pendingLength_++] = b;
        return;  // a stray continuation or invalid byte is nothing
    }
    uint8_t lead = pending_[0];
    if (!text::utf8ContinuationOk(lead, pendingLength_, b)) {
        pendingLength_ = 0;  // the broken character is dropped; the byte starts afresh
        take(b, out);
        return;
    }
    pending_[pendingLength_++] = b;
    if (pendingLength_ < static_cast<size_t>(text::utf8Following(lead)) + 1) return;
    // Every byte was checked as it came: the sequence is whole and well formed.
    char32_t c = text::decodeUtf8(pending_, pendingLength_, 0).codePoint;
    pendingLength_ = 0;
    emit(out, typedCharacter(c));
}

}  // namespace pc::codec
