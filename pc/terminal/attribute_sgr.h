// PC attribute bytes as terminal colours (SGR sequences).
#pragma once

#include <cstdint>
#include <string>

namespace pc::terminal {

// What the terminal can show.
enum class ColourModel : uint8_t {
    monochrome,  // normal, bold, reverse: the mode-7 attributes 07h, 0Fh, 70h
    colours8,    // ANSI 30-37/40-47; bright foreground as bold
    colours16,   // bright foreground as 90-97
    trueColour,  // the exact PC palette as 38;2 / 48;2
};

// The terminal rendition of one attribute byte.
struct Pen {
    uint8_t foreground;  // PC colour 0..15 (bit 3: bright)
    uint8_t background;  // PC colour 0..7
    bool bold;
    bool blink;
    bool reverse;  // monochrome only
    bool operator==(const Pen&) const = default;
};

Pen penFor(uint8_t attribute, ColourModel model);

// PC colour order (blue = bit 0, red = bit 2) to ANSI order (red = bit 0,
// blue = bit 2): without the swap 17h would come out red.
constexpr uint8_t ansiColour(uint8_t pcColour) {
    return static_cast<uint8_t>((pcColour & 0x0A) | ((pcColour & 1) << 2) | ((pcColour & 4) >> 2));
}

// A number's decimal digits, as control sequences carry them.
void appendNumber(std::string& out, unsigned value);

// The full SGR that sets the pen from any state: "\x1b[0;...m".
void appendFullSgr(std::string& out, const Pen& pen, ColourModel model);

// The shortest SGR that changes the terminal from `from` to `to` (nothing
// when they are equal).
void appendSgrChange(std::string& out, const Pen& from, const Pen& to, ColourModel model);

// Whether a blank erased with this pen (EL, ECH, ED with background colour
// erase) looks the same as a blank written with it.
bool erasesLikeBlank(const Pen& pen, ColourModel model, bool backgroundColourErase);

}  // namespace pc::terminal
