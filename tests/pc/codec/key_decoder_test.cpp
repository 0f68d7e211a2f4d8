// The key decoder: terminal byte strings in, BIOS (character, scan code) out.
#include "pc/codec/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "text/cp437.h"

namespace {

using pc::codec::BiosKey;
using pc::codec::escTimeoutMs;
using pc::codec::KeyDecoder;
using Keys = std::vector<BiosKey>;

// The tests compare keys as text, so a failure prints both lists readably: Esc shows as (1B,01),
// and an empty list as (none) instead of nothing.
std::string show(const Keys& keys) {
    std::string s;
    for (const BiosKey& k : keys) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "(%02X,%02X)", k.character, k.scanCode);
        s += buf;
    }
    return s.empty() ? "(none)" : s;
}

std::string printable(const std::string& bytes) {
    std::string s;
    // Taken as unsigned char, since a signed char would make bytes from 80h up negative and %02X
    // would print them widened with leading Fs.
    for (unsigned char c : bytes) {
        if (c == 0x1B) {
            s += "ESC ";
        } else if (c < 0x20 || c >= 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X ", c);
            s += buf;
        } else {
            s += static_cast<char>(c);
        }
    }
    return s;
}

// New keys are appended to out and it is not cleared here. The timing tests build on this: they
// feed in steps and then compare the whole list so far.
void feed(KeyDecoder& d, const std::string& bytes, uint64_t now, Keys& out) {
    d.feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), now, out);
}

// All bytes at once, then silence long enough for any timeout.
Keys decodeWhole(const std::string& bytes, bool utf8 = true) {
    KeyDecoder d(utf8);
    Keys out;
    feed(d, bytes, 1000, out);
    // The bytes came at 1000, so this is the first millisecond at which the timeout counts as
    // reached. It settles a lone Esc as a key and drops an unfinished sequence.
    d.idle(1000 + escTimeoutMs, out);
    return out;
}

// One byte per feed, 1 ms apart: well inside the timeout.
Keys decodeBytewise(const std::string& bytes) {
    KeyDecoder d;
    Keys out;
    uint64_t now = 1000;
    // The postfix increment leaves now 1 ms past the last byte, so the idle call below lands 1 ms
    // after the timeout.
    for (char c : bytes) feed(d, std::string(1, c), now++, out);
    d.idle(now + escTimeoutMs, out);
    return out;
}

// A key that types no character has character 0 and is told apart by its scan code alone.
constexpr BiosKey ext(uint8_t scan) { return {0, scan}; }

struct Case {
    std::string bytes;
    Keys keys;
};

// Each case is decoded twice because a read may split the bytes anywhere. The keys must not depend
// on where the cuts fall.
void checkTable(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        EXPECT_EQ(show(decodeWhole(c.bytes)), show(c.keys)) << "whole: " << printable(c.bytes);
        EXPECT_EQ(show(decodeBytewise(c.bytes)), show(c.keys)) << "bytewise: " << printable(c.bytes);
    }
}

// Joined to the rest with + because a hex escape in a literal takes in every hex digit that
// follows: "\x1ba" would not be Esc and then a.
const std::string E = "\x1b";

// The [ and O forms of one key must agree: both [A and OA give 48h. The numbers before ~ have
// gaps, so they can't be turned into scan codes by one offset: 15 is F5 but 17 is F6, and 21 is
// F10 but 23 is F11. The scan codes jump as well, from 44h for F10 to 85h for F11.
TEST(KeyDecoderXterm, CursorEditingAndFunctionKeys) {
    // clang-format off
    checkTable({
        {E + "[A", {ext(0x48)}},  {E + "[B", {ext(0x50)}},  {E + "[C", {ext(0x4D)}},
        {E + "[D", {ext(0x4B)}},  {E + "[H", {ext(0x47)}},  {E + "[F", {ext(0x4F)}},
        {E + "OA", {ext(0x48)}},  {E + "OD", {ext(0x4B)}},  {E + "OH", {ext(0x47)}},
        {E + "OF", {ext(0x4F)}},  {E + "[2~", {ext(0x52)}}, {E + "[3~", {ext(0x53)}},
        {E + "[5~", {ext(0x49)}}, {E + "[6~", {ext(0x51)}}, {E + "[E", {ext(0x4C)}},
        {E + "OP", {ext(0x3B)}},  {E + "OQ", {ext(0x3C)}},  {E + "OR", {ext(0x3D)}},
        {E + "OS", {ext(0x3E)}},  {E + "[15~", {ext(0x3F)}}, {E + "[17~", {ext(0x40)}},
        {E + "[18~", {ext(0x41)}}, {E + "[19~", {ext(0x42)}}, {E + "[20~", {ext(0x43)}},
        {E + "[21~", {ext(0x44)}}, {E + "[23~", {ext(0x85)}}, {E + "[24~", {ext(0x86)}},
        {E + "[Z", {ext(0x0F)}},
    });
    // clang-format on
}

// The parameter is 1 plus a sum of bits: Shift 1, Alt 2, Ctrl 4, Meta 8. So 6 is Shift+Ctrl, and
// F10 with it gives 67h, the same as with plain Ctrl (5). 7 is Alt+Ctrl, where F5 gives the Alt
// code 6Ch. 9 is Meta, which counts as Alt: F1 gives 68h for both 3 and 9.
TEST(KeyDecoderXterm, ModifierParameters) {
    // clang-format off
    checkTable({
        // Function keys: Shift, Ctrl, Alt; Alt outranks Ctrl, Ctrl outranks Shift.
        {E + "[1;2P", {ext(0x54)}},   {E + "[1;2R", {ext(0x56)}},   {E + "[17;2~", {ext(0x59)}},
        {E + "[21;2~", {ext(0x5D)}},  {E + "[23;2~", {ext(0x87)}},  {E + "[24;2~", {ext(0x88)}},
        {E + "[1;5P", {ext(0x5E)}},   {E + "[15;5~", {ext(0x62)}},  {E + "[21;5~", {ext(0x67)}},
        {E + "[23;5~", {ext(0x89)}},  {E + "[24;5~", {ext(0x8A)}},  {E + "[1;3P", {ext(0x68)}},
        {E + "[21;3~", {ext(0x71)}},  {E + "[23;3~", {ext(0x8B)}},  {E + "[24;3~", {ext(0x8C)}},
        {E + "[21;6~", {ext(0x67)}},  {E + "[15;7~", {ext(0x6C)}},  {E + "[1;9P", {ext(0x68)}},
        // Cursor block: Shift changes nothing, Ctrl and Alt have codes.
        {E + "[1;2A", {ext(0x48)}},   {E + "[3;2~", {ext(0x53)}},   {E + "[1;5D", {ext(0x73)}},
        {E + "[1;5C", {ext(0x74)}},   {E + "[1;5H", {ext(0x77)}},   {E + "[1;5F", {ext(0x75)}},
        {E + "[5;5~", {ext(0x84)}},   {E + "[6;5~", {ext(0x76)}},   {E + "[1;5A", {ext(0x8D)}},
        {E + "[1;5B", {ext(0x91)}},   {E + "[2;5~", {ext(0x92)}},   {E + "[3;5~", {ext(0x93)}},
        {E + "[1;3A", {ext(0x98)}},   {E + "[1;3B", {ext(0xA0)}},   {E + "[1;3D", {ext(0x9B)}},
        {E + "[1;3C", {ext(0x9D)}},   {E + "[1;3H", {ext(0x97)}},   {E + "[1;3F", {ext(0x9F)}},
        {E + "O5D", {ext(0x73)}},     {E + "O1;2P", {ext(0x54)}},
        // modifyOtherKeys and CSI u forms of character keys.
        {E + "[27;5;105~", {{0x09, 0x17}}}, {E + "[105;5u", {{0x09, 0x17}}},
        {E + "[27;3;97~", {ext(0x1E)}},     {E + "[13;5u", {{0x0A, 0x1C}}},
        {E + "[9;2u", {ext(0x0F)}},         {E + "[97;2u", {{'A', 0x1E}}},
        {E + "[49;5u", {}},  // Ctrl+1: the BIOS has no such keystroke
    });
    // clang-format on
}

// A character comes with the scan code of the key that types it on a US keyboard, so 1 and ! share
// 02h. Both 7Fh and 08h are Backspace. Carriage return is Enter (1Ch), while line feed is Ctrl+J
// and has the scan code of J (24h). The zero byte needs the counted string constructor, since a
// literal would end before it.
TEST(KeyDecoderXterm, SingleBytes) {
    // clang-format off
    checkTable({
        {"a", {{'a', 0x1E}}},  {"A", {{'A', 0x1E}}},   {"z", {{'z', 0x2C}}},   {" ", {{' ', 0x39}}},
        {"1", {{'1', 0x02}}},  {"0", {{'0', 0x0B}}},   {"!", {{'!', 0x02}}},   {"@", {{'@', 0x03}}},
        {"~", {{'~', 0x29}}},  {"\\", {{'\\', 0x2B}}}, {"/", {{'/', 0x35}}},   {"\"", {{'"', 0x28}}},
        {"?", {{'?', 0x35}}},  {"=", {{'=', 0x0D}}},   {"{", {{'{', 0x1A}}},   {"*", {{'*', 0x09}}},
        {"\r", {{0x0D, 0x1C}}}, {"\t", {{0x09, 0x0F}}}, {"\x7f", {{0x08, 0x0E}}}, {"\b", {{0x08, 0x0E}}},
        {"\x01", {{0x01, 0x1E}}}, {"\x03", {{0x03, 0x2E}}}, {"\x05", {{0x05, 0x12}}},
        {"\x13", {{0x13, 0x1F}}}, {"\x18", {{0x18, 0x2D}}}, {"\x19", {{0x19, 0x15}}},
        {"\x1a", {{0x1A, 0x2C}}}, {"\n", {{0x0A, 0x24}}},  {std::string(1, '\0'), {{0x00, 0x03}}},
        {"\x1c", {{0x1C, 0x2B}}}, {"\x1d", {{0x1D, 0x1B}}}, {"\x1f", {{0x1F, 0x0C}}},
        {"Yn", {{'Y', 0x15}, {'n', 0x31}}},
    });
    // clang-format on
}

// Alt usually drops the character and keeps the letter's scan code, so a and A both give 1Eh. The
// digit row has codes of its own, 78h for 1 up to 83h for =, and ( gives 80h because it sits on
// the 9 key. Space keeps its character. Esc [ gives no key, as it opens a sequence that never gets
// its end.
TEST(KeyDecoderXterm, EscPrefixIsAlt) {
    // clang-format off
    checkTable({
        {E + "a", {ext(0x1E)}},  {E + "A", {ext(0x1E)}},  {E + "s", {ext(0x1F)}},
        {E + "1", {ext(0x78)}},  {E + "9", {ext(0x80)}},  {E + "0", {ext(0x81)}},
        {E + "-", {ext(0x82)}},  {E + "=", {ext(0x83)}},  {E + "(", {ext(0x80)}},
        {E + "\r", {ext(0x1C)}}, {E + "\t", {ext(0xA5)}}, {E + "\x7f", {ext(0x0E)}},
        {E + " ", {{0x20, 0x39}}}, {E + "[", {}},         {E + "\x13", {ext(0x1F)}},
    });
    // clang-format on
}

// Home and End come as [1~ and [4~ here. A keypad key gives its character together with the
// keypad's scan code, so Op is ('0',52h), while the same 52h with character 0 is Ins. The O
// decides: Esc O x is the keypad 8, Esc x is Alt+X.
TEST(KeyDecoderTmuxScreen, Keys) {
    // clang-format off
    checkTable({
        {E + "[1~", {ext(0x47)}},   {E + "[4~", {ext(0x4F)}},   {E + "OA", {ext(0x48)}},
        {E + "OB", {ext(0x50)}},    {E + "OC", {ext(0x4D)}},    {E + "[1;5D", {ext(0x73)}},
        {E + "[1;3D", {ext(0x9B)}}, {E + "OP", {ext(0x3B)}},    {E + "[1;2P", {ext(0x54)}},
        {E + "[17;2~", {ext(0x59)}}, {E + "x", {ext(0x2D)}},
        // Application keypad.
        {E + "Op", {{'0', 0x52}}},  {E + "Ox", {{'8', 0x48}}},  {E + "Oy", {{'9', 0x49}}},
        {E + "OM", {{0x0D, 0x1C}}}, {E + "Ok", {{'+', 0x4E}}},  {E + "Om", {{'-', 0x4A}}},
        {E + "Oj", {{'*', 0x37}}},  {E + "Oo", {{'/', 0x35}}},  {E + "On", {{'.', 0x53}}},
    });
    // clang-format on
}

// The last character carries the modifier here instead of a parameter: ~ none, $ Shift, ^ Ctrl, @
// both. [23@ gives 89h, the Ctrl code of F11, so Ctrl outranks Shift in this form too. The shifted
// function keys skip numbers: 26 is followed by 28, and 29 by 31. In the last case Alt and Ctrl
// meet on the left arrow, and Alt wins with 9Bh.
TEST(KeyDecoderRxvt, Keys) {
    // clang-format off
    checkTable({
        {E + "[7~", {ext(0x47)}},  {E + "[8~", {ext(0x4F)}},  {E + "[11~", {ext(0x3B)}},
        {E + "[12~", {ext(0x3C)}}, {E + "[13~", {ext(0x3D)}}, {E + "[14~", {ext(0x3E)}},
        // Shift+F3..F10 as F13..F20, Shift+F11/F12 with $.
        {E + "[25~", {ext(0x56)}}, {E + "[26~", {ext(0x57)}}, {E + "[28~", {ext(0x58)}},
        {E + "[29~", {ext(0x59)}}, {E + "[31~", {ext(0x5A)}}, {E + "[34~", {ext(0x5D)}},
        {E + "[23$", {ext(0x87)}}, {E + "[24$", {ext(0x88)}},
        // Ctrl with ^, Ctrl+Shift with @.
        {E + "[11^", {ext(0x5E)}}, {E + "[21^", {ext(0x67)}}, {E + "[24^", {ext(0x8A)}},
        {E + "[23@", {ext(0x89)}}, {E + "[7^", {ext(0x77)}},  {E + "[8^", {ext(0x75)}},
        {E + "[5^", {ext(0x84)}},  {E + "[6^", {ext(0x76)}},  {E + "[3^", {ext(0x93)}},
        {E + "[7$", {ext(0x47)}},  {E + "[2$", {ext(0x52)}},
        // Shift+arrows as CSI a..d, Ctrl+arrows as SS3 a..d.
        {E + "[a", {ext(0x48)}},   {E + "[d", {ext(0x4B)}},   {E + "Od", {ext(0x73)}},
        {E + "Oc", {ext(0x74)}},   {E + "Oa", {ext(0x8D)}},
        // Alt: an Esc in front of a whole sequence.
        {E + E + "[A", {ext(0x98)}}, {E + E + "[11~", {ext(0x68)}}, {E + E + "Od", {ext(0x9B)}},
    });
    // clang-format on
}

// The second [ doesn't end the sequence: one more letter follows and picks F1 to F5. Taking [[ as
// complete would let that letter through as a typed key. An Esc in front still means Alt, so F1
// becomes 68h.
TEST(KeyDecoderLinuxConsole, Keys) {
    // clang-format off
    checkTable({
        {E + "[[A", {ext(0x3B)}}, {E + "[[B", {ext(0x3C)}}, {E + "[[C", {ext(0x3D)}},
        {E + "[[D", {ext(0x3E)}}, {E + "[[E", {ext(0x3F)}}, {E + "[17~", {ext(0x40)}},
        {E + "[24~", {ext(0x86)}}, {E + "[1~", {ext(0x47)}}, {E + "[4~", {ext(0x4F)}},
        {E + "[2~", {ext(0x52)}},  {E + "[3~", {ext(0x53)}}, {E + "[5~", {ext(0x49)}},
        {E + "[6~", {ext(0x51)}},  {E + "[G", {ext(0x4C)}},  {E + "[A", {ext(0x48)}},
        {E + "a", {ext(0x1E)}},    {"\x7f", {{0x08, 0x0E}}},
        {E + E + "[[A", {ext(0x68)}},
    });
    // clang-format on
}

// A sequence must stop exactly at its final character. In [1;5Cc the first c, a capital, ends
// Ctrl+Right, and the small one after it is typed text.
TEST(KeyDecoder, SequencesRunTogetherInOneRead) {
    // clang-format off
    checkTable({
        {E + "[A" + E + "OP" + "x" + E + "[3~", {ext(0x48), ext(0x3B), {'x', 0x2D}, ext(0x53)}},
        {"ab" + E + "[1;5Cc", {{'a', 0x1E}, {'b', 0x30}, ext(0x74), {'c', 0x2E}}},
    });
    // clang-format on
}

TEST(KeyDecoder, UnknownAndMalformedSequencesAreSwallowedWhole) {
    // Over 300 characters of parameters, to show that a sequence too long to be a key is still
    // skipped up to its closing ~ and not given up halfway, which would type the remaining digits.
    const std::string longGarbage = E + "[" + std::string(200, '1') + ";" + std::string(100, '2') + "~";
    // The mouse report [M is followed by three raw bytes. They may lie above 7Fh, as in the ff fe
    // 80 case, and must be counted off without being read as text or UTF-8. The [200~ case leaves
    // a paste open, and the x after it must still arrive as a key.
    const std::string cases[] = {
        E + "[99~",    E + "[?1;2c", E + "[<0;10;5M", E + "[<0;10;5m", E + "[M !!",  E + "[M\xff\xfe\x80",
        E + "[I",      E + "[O",     E + "[200~",     E + "[201~",
        E + "[24;80R",  // a cursor position report is not Shift+F3
        E + "Oz",      E + "[[Z",    E + "[1;2 q",    E + "[=5u",      E + "[33;5u", longGarbage,
    };
    for (const std::string& seq : cases) {
        // A typed x after it must come out alone: nothing of the sequence leaks.
        Keys expected{{'x', 0x2D}};
        EXPECT_EQ(show(decodeWhole(seq + "x")), show(expected)) << printable(seq);
        EXPECT_EQ(show(decodeBytewise(seq + "x")), show(expected)) << printable(seq);
    }
}

// A control byte can't be part of a sequence, so what was collected is thrown away and the byte is
// decoded afresh: Esc [ 1 followed by Enter gives just Enter. An Esc in the middle starts a new
// sequence, so Esc [ Esc [A is one Up key.
TEST(KeyDecoder, ControlByteInsideASequenceEndsItAndCounts) {
    // clang-format off
    checkTable({
        {E + "[1\r", {{0x0D, 0x1C}}},
        {E + "[" + E + "[A", {ext(0x48)}},
        {E + "O\x03", {{0x03, 0x2E}}},
        {E + "[[\t", {{0x09, 0x0F}}},
        {E + "[12;" + E + "OP", {ext(0x3B)}},
    });
    // clang-format on
}

// The markers themselves give no key. The text between them gets the same characters and scan
// codes as if typed, so * comes with 09h.
TEST(KeyDecoder, BracketedPasteTypesTheTextBetweenTheMarkers) {
    // clang-format off
    checkTable({
        {E + "[200~hi *.c" + E + "[201~", {{'h', 0x23}, {'i', 0x17}, {' ', 0x39}, {'*', 0x09},
                                          {'.', 0x34}, {'c', 0x2E}}},
        {E + "[200~" + E + "[201~", {}},
    });
    // clang-format on
}

// ---- Time ------------------------------------------------------------------

TEST(KeyDecoderTiming, LoneEscComesOnlyAfterTheTimeout) {
    KeyDecoder d;
    Keys out;
    // The answer -1 means that nothing is pending and there is no timeout to wait for.
    EXPECT_EQ(d.msUntilTimeout(0), -1);
    feed(d, E, 100, out);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(d.msUntilTimeout(100), static_cast<int>(escTimeoutMs));
    EXPECT_EQ(d.msUntilTimeout(110), static_cast<int>(escTimeoutMs) - 10);
    // One millisecond short of the timeout gives nothing, and exactly at the timeout the Esc is
    // due.
    d.idle(100 + escTimeoutMs - 1, out);
    EXPECT_TRUE(out.empty());
    d.idle(100 + escTimeoutMs, out);
    EXPECT_EQ(show(out), show({{0x1B, 0x01}}));
    EXPECT_EQ(d.msUntilTimeout(100 + escTimeoutMs), -1);
    d.idle(10000, out);  // nothing pending any more: nothing more comes
    EXPECT_EQ(out.size(), 1u);
}

// The limit belongs to the pause: a gap of escTimeoutMs - 1 still makes Alt+A, while a gap of
// exactly escTimeoutMs gives Esc and then a plain a.
TEST(KeyDecoderTiming, EscThenKeyIsAltOnlyWhenQuick) {
    struct TimedCase {
        uint64_t gap;
        Keys keys;
    } cases[] = {
        {0, {ext(0x1E)}},
        {escTimeoutMs - 1, {ext(0x1E)}},
        {escTimeoutMs, {{0x1B, 0x01}, {'a', 0x1E}}},
        {escTimeoutMs + 500, {{0x1B, 0x01}, {'a', 0x1E}}},
    };
    for (const TimedCase& c : cases) {
        KeyDecoder d;
        Keys out;
        feed(d, E, 1000, out);
        feed(d, "a", 1000 + c.gap, out);  // no idle() in between: feed settles the Esc itself
        EXPECT_EQ(show(out), show(c.keys)) << "gap " << c.gap;
        EXPECT_EQ(d.msUntilTimeout(1000 + c.gap), -1);
    }
}

// Two Escs may be the start of an Alt sequence such as Esc Esc [A, so neither is given out at
// once. If a plain x follows, the first turns into the Esc key and the second becomes the Alt
// prefix, giving Esc and Alt+X.
TEST(KeyDecoderTiming, EscEsc) {
    {
        KeyDecoder d;
        Keys out;
        feed(d, E + E, 0, out);
        EXPECT_TRUE(out.empty());
        d.idle(escTimeoutMs, out);
        EXPECT_EQ(show(out), show({{0x1B, 0x01}, {0x1B, 0x01}}));
    }
    // clang-format off
    checkTable({
        {E + E + "x", {{0x1B, 0x01}, ext(0x2D)}},
        {E + E + E, {{0x1B, 0x01}, {0x1B, 0x01}, {0x1B, 0x01}}},
    });
    // clang-format on
    {
        // Esc, a pause, Esc: the first is settled when the second comes.
        KeyDecoder d;
        Keys out;
        feed(d, E, 0, out);
        // This needs escTimeoutMs to be at most 40, or the second Esc would join the first instead
        // of settling it.
        feed(d, E, 40, out);
        EXPECT_EQ(show(out), show({{0x1B, 0x01}}));
        // The second Esc starts a wait of its own, measured from its arrival at 40.
        EXPECT_EQ(d.msUntilTimeout(40), static_cast<int>(escTimeoutMs));
        d.idle(40 + escTimeoutMs, out);
        EXPECT_EQ(show(out), show({{0x1B, 0x01}, {0x1B, 0x01}}));
    }
}

// The fixed times here need a timeout above 24 ms, because the last piece comes at 44, 24 ms after
// the one at 20. With the 40 ms pause in the test above, escTimeoutMs can be set only from 25 to
// 40 without changing these tests.
TEST(KeyDecoderTiming, SequenceInPiecesWaitsFromItsLastByte) {
    KeyDecoder d;
    Keys out;
    feed(d, E + "[1", 0, out);
    d.idle(escTimeoutMs - 1, out);
    feed(d, "5", 20, out);
    // At 30, ten milliseconds have passed since the byte at 20. Counting from the first byte at 0
    // would leave 30 fewer.
    EXPECT_EQ(d.msUntilTimeout(30), static_cast<int>(escTimeoutMs) - 10);
    d.idle(40, out);  // 20 ms after the last byte: still waiting
    EXPECT_TRUE(out.empty());
    feed(d, ";2~", 44, out);
    // The three pieces make [15;2~, which is Shift+F5.
    EXPECT_EQ(show(out), show({ext(0x58)}));
    EXPECT_EQ(d.msUntilTimeout(44), -1);
}

TEST(KeyDecoderTiming, IncompleteSequenceIsDroppedWholeAtTheTimeout) {
    // One unfinished input for each kind of waiting: after [, after O, inside the parameters,
    // after [[, inside a mouse report, behind a doubled Esc, inside a UTF-8 character, and in an
    // overlong number.
    const std::string partials[] = {E + "[",   E + "O",      E + "[1;5", E + "[[",
                                    E + "[M!", E + E + "[1", "\xe2\x96", E + "[" + std::string(100, '9')};
    for (const std::string& partial : partials) {
        KeyDecoder d;
        Keys out;
        feed(d, partial, 0, out);
        EXPECT_GE(d.msUntilTimeout(0), 0) << printable(partial);
        // The Escs go with the rest. Once a sequence has begun, its Esc is no longer a key press
        // of its own, not even the first of two.
        d.idle(escTimeoutMs, out);
        EXPECT_EQ(d.msUntilTimeout(escTimeoutMs), -1) << printable(partial);
        // A lone q shows both that nothing leaked and that the decoder is back at its starting
        // state, so the letter is not taken as the end of the old sequence.
        feed(d, "q", escTimeoutMs + 1, out);
        EXPECT_EQ(show(out), show({{'q', 0x10}})) << printable(partial);
    }
}

// ---- Characters beyond ASCII -----------------------------------------------

TEST(KeyDecoderUtf8, TypedCharactersBecomeTheirCodePageByte) {
    // clang-format off
    checkTable({
        {"\xc3\xa9", {{0x82, 0}}},            // é
        {"\xc3\x87", {{0x80, 0}}},            // Ç
        {"\xe2\x96\x91", {{0xB0, 0}}},        // ░
        {"\xe2\x8c\x82", {{0x7F, 0}}},        // ⌂ is a character, not Backspace
        {"\xc2\xa0", {{0xFF, 0}}},            // no-break space
        {"\xce\xb2", {{0xE1, 0}}},            // Greek beta: the sharp s's glyph
        {"\xe2\x82\xac", {}},                 // €: not in the code page
        {"\xf0\x9f\x98\x80", {}},             // an emoji
        {"\xe2\x98\xba", {}},                 // ☺ would be Ctrl+A
        {"\xe2\x86\x90", {}},                 // ← would be Esc
        {"\xe2\x86\x93", {}},                 // ↓ would be Ctrl+Y, clearing a field
        {"a\xc3\xa9" "b", {{'a', 0x1E}, {0x82, 0}, {'b', 0x30}}},
        {E + "\xc3\xa9", {{0x82, 0}}},        // Alt has no code for it: typed as is
    });
    // clang-format on
}

// A byte that can't continue the character ends it and is then decoded on its own: after e2 96,
// the pair c3 a9 still gives é, and Esc [A still gives Up. The literals \xc3 and a stay apart
// because a is a hex digit and would be drawn into the escape.
TEST(KeyDecoderUtf8, BrokenUtf8IsDroppedWithoutEatingTheNextKey) {
    // clang-format off
    checkTable({
        {"\xc3" "a", {{'a', 0x1E}}},
        {"\x80", {}},
        {"\xc0\xaf", {}},                      // overlong
        {"\xed\xa0\x80", {}},                  // surrogate
        {"\xf4\x90\x80\x80", {}},              // beyond U+10FFFF
        {"\xff" "b", {{'b', 0x30}}},
        {"\xe2\x96" + E + "[A", {ext(0x48)}},
        {"\xe2\x96\xc3\xa9", {{0x82, 0}}},
    });
    // clang-format on
}

// E2 96 88 is (2 << 12) | (16h << 6) | 8 = U+2588, the full block, byte DBh. The first two reads
// give no key but must keep a timeout running, so that a character that never ends is dropped.
TEST(KeyDecoderUtf8, CharacterSplitAcrossReads) {
    KeyDecoder d;
    Keys out;
    feed(d, "\xe2", 0, out);
    feed(d, "\x96", 5, out);
    EXPECT_TRUE(out.empty());
    EXPECT_GE(d.msUntilTimeout(5), 0);
    feed(d, "\x88", 10, out);
    EXPECT_EQ(show(out), show({{0xDB, 0}}));  // █
}

// With UTF-8 off, a byte from 80h up is a whole character at once: C3 A9 gives two keys instead of
// é. Such characters have no Alt code, so the Esc before E0h vanishes. Escape sequences and ASCII
// work as before.
TEST(KeyDecoderUtf8, WithoutUtf8HighBytesAreCharactersAsTheyCome) {
    EXPECT_EQ(show(decodeWhole("\x82\xc3\xa9\xff", false)),
              show({{0x82, 0}, {0xC3, 0}, {0xA9, 0}, {0xFF, 0}}));
    EXPECT_EQ(show(decodeWhole(E + "\xe0", false)), show({{0xE0, 0}}));
    EXPECT_EQ(show(decodeWhole(E + "[A" + "a", false)), show({ext(0x48), {'a', 0x1E}}));
}

TEST(KeyDecoderUtf8, EveryGlyphTypedComesBackAsItsByte) {
    // Starts at 80h because the glyphs of the control codes are refused when typed: ☺, for one,
    // would act as Ctrl+A.
    for (int b = 0x80; b <= 0xFF; ++b) {
        Keys expected{{static_cast<uint8_t>(b), 0}};
        EXPECT_EQ(show(decodeWhole(text::cp437GlyphUtf8(static_cast<uint8_t>(b)))), show(expected))
            << "byte " << b;
    }
    for (int b = 0x20; b < 0x7F; ++b) {
        Keys got = decodeWhole(text::cp437GlyphUtf8(static_cast<uint8_t>(b)));
        // Stops the test unless there is exactly one key, since got[0] is read next.
        ASSERT_EQ(got.size(), 1u) << "byte " << b;
        EXPECT_EQ(got[0].character, b);
        EXPECT_NE(got[0].scanCode, 0) << "byte " << b;  // every ASCII character has its key
    }
}

}  // namespace
