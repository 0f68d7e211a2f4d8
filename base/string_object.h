// String: an owned, zero-terminated text with a 16-bit length and a capacity
// rounded up to blocks.
#pragma once

#include <cstdint>

namespace base {

class String {
public:
    uint16_t capacity;  // size of the buffer, a multiple of blockSize
    uint16_t length;    // characters, terminator not counted
    char* text;         // owned; text[length] == 0

    String();
    String(const char* source);  // null gives the empty text
    String(const String& other);
    String& operator=(const String& other);
    ~String();

    char charAt(uint16_t index) const;  // 0 at and past the length

    static const uint16_t blockSize;
    // Never returns to the operation that called it.
    static void (*stringErrorHandler)(uint16_t code);
};

// The default handler: prints "\aERROR in String object: ..." and ends the
// program with status 1.
[[noreturn]] void stringError(uint16_t code);

}  // namespace base
