// The ASCII fallback of the screen; the glyphs themselves are the text library's.
#include "pc/codec/cp437.h"

#include <cstring>
#include <string>

#include "text/cp437.h"

namespace pc::codec {

namespace {

// What a plain ASCII terminal gets in place of 00h..1Fh and 7Fh..FFh.
// Single lines and double lines alike become | - and + so frames stay frames.
// clang-format off
constexpr char asciiLow[33] =
    " oo*****#o#????*><|!PS-|^v><L-^v";
constexpr char asciiHigh[129] =
    "CueaaaaceeeiiiAA"   // 80h
    "EaAooouuyOUcLYPf"   // 90h
    "aiounNao?--?\?!<>"   // A0h
    "###|++++++|+++++"   // B0h
    "++++-++++++++-++"   // C0h
    "+++++++++++#####"   // D0h
    "aBGpSsutFOOd?fen"   // E0h
    "=+><?\?/~o..vn2# ";  // F0h
// clang-format on

}  // namespace

char cp437Ascii(uint8_t byte) {
    if (byte < 0x20) return asciiLow[byte];
    if (byte < 0x7F) return static_cast<char>(byte);
    if (byte == 0x7F) return '?';
    return asciiHigh[byte - 0x80];
}

void utf8ToCp437(const char* text, char* out, size_t outSize) {
    if (outSize == 0) return;
    std::string converted = text::utf8ToCp437(text);
    size_t n = converted.size() < outSize - 1 ? converted.size() : outSize - 1;
    std::memcpy(out, converted.data(), n);
    out[n] = 0;
}

}  // namespace pc::codec
