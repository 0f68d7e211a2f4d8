// The compiled editor macro: what qmac.exe writes and q.exe reads.
//
// Layout (all integers little-endian):
//   offset 0   6 bytes  "TVQMAC"
//   offset 6   1 byte   format version, currently 1
//   offset 7   1 byte   command: 1 FindReplace, 2 Find
//   then one field per text of the command, in source order
//   (FindReplace: search, replacement, options; Find: search, options):
//              4 bytes  length n
//              n bytes  the text, any byte values, no terminator
// Nothing may follow the last field. A reader refuses other versions, so a
// later layout can only be read by a later reader.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tvmacro {

enum class Command : uint8_t { FindReplace = 1, Find = 2 };

inline constexpr uint8_t kFormatVersion = 1;
inline constexpr std::string_view kMagic = "TVQMAC";
// No text of ours comes near this; it keeps a damaged length from asking
// for gigabytes.
inline constexpr uint32_t kMaxFieldLength = 1u << 20;

struct Macro {
    Command command = Command::Find;
    std::string search;
    std::string replace;  // FindReplace only
    std::string options;  // option letters as the front end wrote them
};

std::string encodeMacro(const Macro& macro);

// Fills `macro` and returns true, or returns false with a one-line reason.
bool decodeMacro(std::string_view bytes, Macro& macro, std::string& error);

// The option letters that matter to the editor (option::wholeWord and
// option::ignoreCase), in either case.
struct MacroOptions {
    bool wholeWord = false;
    bool ignoreCase = false;
};
MacroOptions macroOptions(const Macro& macro);

}  // namespace tvmacro
