/*
 * Writes a macro as magic, version byte, command byte and length-prefixed texts, and reads it back
 * under checks. encodeMacro and decodeMacro handle the fields in the same order through putField
 * and getField, so a change to one side must be made to the other. macroOptions works on the
 * option letters of a macro already in memory.
 */
#include "macro_format.h"

#include "text/chars.h"
#include "tools/option_letters.h"

namespace tvmacro {

namespace {

// Lowest byte first whatever the host's byte order: a text of 300 bytes (12Ch) gets the prefix 2C
// 01 00 00.
void putField(std::string& out, std::string_view text) {
    auto n = static_cast<uint32_t>(text.size());
    for (int i = 0; i < 4; ++i) out += static_cast<char>((n >> (8 * i)) & 0xFF);
    out += text;
}

// Needs pos <= bytes.size(), or the unsigned subtraction wraps; each successful call keeps that
// true and leaves pos at the next field.
bool getField(std::string_view bytes, size_t& pos, std::string& text, std::string& error) {
    if (bytes.size() - pos < 4) {
        error = "truncated at byte " + std::to_string(bytes.size());
        return false;
    }
    uint32_t n = 0;
    for (int i = 0; i < 4; ++i)
        n |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[pos + i])) << (8 * i);
    pos += 4;
    // Comparing n with the bytes left, rather than adding it to pos, cannot overflow.
    if (n > kMaxFieldLength || bytes.size() - pos < n) {
        error = "field length " + std::to_string(n) + " at byte " + std::to_string(pos - 4) +
                " runs past the end";
        return false;
    }
    text.assign(bytes.substr(pos, n));
    pos += n;
    return true;
}

}  // namespace

std::string encodeMacro(const Macro& macro) {
    std::string out(kMagic);
    out += static_cast<char>(kFormatVersion);
    out += static_cast<char>(macro.command);
    putField(out, macro.search);
    if (macro.command == Command::FindReplace) putField(out, macro.replace);
    putField(out, macro.options);
    return out;
}

bool decodeMacro(std::string_view bytes, Macro& macro, std::string& error) {
    // The two extra bytes are the version and the command, read below without another size check.
    if (bytes.size() < kMagic.size() + 2 || bytes.substr(0, kMagic.size()) != kMagic) {
        error = "not a compiled macro";
        return false;
    }
    auto version = static_cast<unsigned char>(bytes[kMagic.size()]);
    if (version != kFormatVersion) {
        error = "macro format version " + std::to_string(version) + " is not supported (this reader knows " +
                std::to_string(kFormatVersion) + ")";
        return false;
    }
    auto command = static_cast<unsigned char>(bytes[kMagic.size() + 1]);
    if (command != static_cast<unsigned char>(Command::FindReplace) &&
        command != static_cast<unsigned char>(Command::Find)) {
        error = "unknown macro command " + std::to_string(command);
        return false;
    }
    // Filled apart from the caller's macro, which thus stays untouched when a later field fails.
    Macro result;
    result.command = static_cast<Command>(command);
    size_t pos = kMagic.size() + 2;
    if (!getField(bytes, pos, result.search, error)) return false;
    if (result.command == Command::FindReplace && !getField(bytes, pos, result.replace, error)) return false;
    if (!getField(bytes, pos, result.options, error)) return false;
    if (pos != bytes.size()) {
        error = "unexpected data after byte " + std::to_string(pos);
        return false;
    }
    macro = std::move(result);
    return true;
}

MacroOptions macroOptions(const Macro& macro) {
    MacroOptions o;
    // Other letters are skipped without an error, and order and repeats make no difference.
    for (char c : macro.options) {
        const char lower = text::lowerAscii(c);
        if (lower == option::wholeWord)
            o.wholeWord = true;
        else if (lower == option::ignoreCase)
            o.ignoreCase = true;
    }
    return o;
}

}  // namespace tvmacro
