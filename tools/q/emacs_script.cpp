/*
 * Writes the Emacs Lisp that carries out a find or replace macro in Emacs. emacsScript turns the
 * macro's CP437 texts, its options and the file name into Lisp literals and fills them into
 * emacsScriptTemplate. The helpers produce those literals: quoted strings, the CP437 table and the
 * word character ranges. Whatever comes from the user passes through elispString, so that it stays
 * data inside the script.
 */
#include "emacs_script.h"

#include <cstdio>

#include "char_ranges.h"
#include "script_template.h"
#include "text/chars.h"
#include "text/cp437.h"
#include "text/utf8.h"

namespace q {

namespace {

// `digits` is a minimum padded with zeros, so 1 means no padding. The buffer holds the eight
// digits of a 32-bit value with room to spare.
void appendHex(std::string& out, unsigned value, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*X", digits, value);
    out += buf;
}

// The code points of CP437's upper half.
std::string cp437Vector() {
    std::string v = "[";
    // Element i stands for byte 0x80 + i, so the order matters: byte 0x80 (Ç) comes first, as
    // #xC7. The counter is an int because a uint8_t would wrap after 0xFF and the loop would never
    // end.
    for (int b = 0x80; b <= 0xFF; ++b) {
        v += b == 0x80 ? "#x" : " #x";
        appendHex(v, static_cast<unsigned>(text::cp437ToUnicode(static_cast<uint8_t>(b))), 1);
    }
    return v + "]";
}

// text::isWordChar as a list of ranges for set-char-table-range.
std::string wordRanges() {
    // Gives dotted pairs in the form (#x30 . #x39), separated by blanks and with no parentheses
    // around the whole.
    std::string list;
    for (auto [from, to] : charRanges(0, text::isWordChar)) {
        if (!list.empty()) list += ' ';
        list += "(#x";
        appendHex(list, static_cast<unsigned>(from), 1);
        list += " . #x";
        appendHex(list, static_cast<unsigned>(to), 1);
        list += ')';
    }
    return list;
}

}  // namespace

// With `utf8` the bytes are decoded and written as characters; without it each byte stands for
// itself. Either way the result is pure ASCII, quotes included, so it does not depend on the
// coding the script is read in.
std::string elispString(std::string_view bytes, bool utf8) {
    std::string out = "\"";
    std::u32string cps;
    if (utf8) {
        // A byte that is no UTF-8 becomes U+FFFD: our texts are UTF-8 forms of
        // CP437, so none is expected.
        for (size_t i = 0; i < bytes.size();) {
            text::Decoded d = text::decodeUtf8(bytes, i);
            cps.push_back(d.length ? d.codePoint : U'\uFFFD');
            // A failed decode has length 0; stepping one byte keeps the loop moving.
            i += d.length ? d.length : 1;
        }
    } else {
        // The cast keeps byte 0x81 at 129; where char is signed, it would otherwise become a huge
        // code point.
        for (char c : bytes) cps.push_back(static_cast<unsigned char>(c));
    }
    for (char32_t cp : cps) {
        if (cp == '"' || cp == '\\') {
            out += '\\';
            out += static_cast<char>(cp);
        } else if (cp >= 0x20 && cp < 0x7F) {
            out += static_cast<char>(cp);
        } else if (!utf8) {
            // Octal escapes keep the string unibyte: raw bytes, not characters.
            char buf[8];
            // Lisp reads at most three octal digits, so writing all three keeps a digit that
            // follows out of the escape: byte 0x01 before "7" gives \0017.
            std::snprintf(buf, sizeof buf, "\\%03o", static_cast<unsigned>(cp));
            out += buf;
        } else if (cp < 0x10000) {
            out += "\\u";
            appendHex(out, static_cast<unsigned>(cp), 4);
        } else {
            out += "\\U";
            appendHex(out, static_cast<unsigned>(cp), 8);
        }
    }
    return out + "\"";
}

std::string emacsScript(const tvmacro::Macro& macro, const std::string& file) {
    tvmacro::MacroOptions options = tvmacro::macroOptions(macro);
    bool replace = macro.command == tvmacro::Command::FindReplace;
    std::string searchUtf8 = text::cp437ToUtf8(macro.search);
    // The raw CP437 form is looked for too where it differs from the UTF-8 one.
    bool hasRaw = searchUtf8 != macro.search;
    // string-to-multibyte turns bytes from 0x80 up into Emacs's raw byte characters, the form in
    // which undecoded bytes appear in a multibyte buffer. The search text alone decides: if it is
    // "abc", both raw fields are nil, whatever the replacement holds.
    auto raw = [hasRaw](const std::string& cp437) {
        return hasRaw ? "(string-to-multibyte " + elispString(cp437, false) + ")" : std::string("nil");
    };
    TemplateValues values;
    values.fields = {
        {"file", elispString(file, false)},
        {"from", elispString(searchUtf8, true)},
        {"from_raw", raw(macro.search)},
        {"to", replace ? elispString(text::cp437ToUtf8(macro.replace), true) : std::string()},
        {"to_raw", replace ? raw(macro.replace) : std::string()},
        {"fold", options.ignoreCase ? "t" : "nil"},
        {"words", options.wholeWord ? "t" : "nil"},
        {"cp437_high", cp437Vector()},
        {"word_ranges", wordRanges()},
    };
    // Exactly one section is on, and for a find the two replacement fields above are empty text.
    values.sections = {{"replace", replace}, {"find", !replace}};
    return fillTemplate(emacsScriptTemplate, values);
}

}  // namespace q
