#include "base/string_object.h"

#include <cstring>

#include "base/allocation.h"
#include "pc/pc.h"

namespace base {

const uint16_t String::blockSize = 8;
void (*String::stringErrorHandler)(uint16_t code) = stringError;

namespace {

constexpr size_t largestCapacity = 65535;

// The handler must not come back; one that does would leave a String with
// no buffer, so the default handler ends the program after it.
[[noreturn]] void failWith(uint16_t code) {
    String::stringErrorHandler(code);
    stringError(code);
}

char* allocateText(uint16_t capacity) {
    char* text = static_cast<char*>(base::allocate(capacity));
    if (!text) failWith(0);
    return text;
}

}  // namespace

void stringError(uint16_t code) {
    static const char prefix[] = "\aERROR in String object: ";
    pc::consoleWrite(prefix, sizeof prefix - 1);
    if (code == 0) {
        static const char message[] = "memory allocation failure";
        pc::consoleWrite(message, sizeof message - 1);
    } else if (code == 1) {
        static const char message[] = "exceeded 65535 character limit";
        pc::consoleWrite(message, sizeof message - 1);
    }
    pc::consoleWrite("\n", 1);
    pc::exitProgram(1);
}

String::String() : capacity(blockSize), length(0), text(allocateText(blockSize)) { text[0] = 0; }

String::String(const char* source) : capacity(blockSize), length(0), text(nullptr) {
    // Measured in size_t: a text too long for the 16-bit fields must be seen
    // as such, not wrapped round to a small one.
    size_t sourceLength = source ? std::strlen(source) : 0;
    size_t rounded = blockSize * ((sourceLength + blockSize) / blockSize);
    if (rounded > largestCapacity) failWith(1);
    capacity = static_cast<uint16_t>(rounded);
    length = static_cast<uint16_t>(sourceLength);
    text = allocateText(capacity);
    if (length > 0) std::memcpy(text, source, length);
    text[length] = 0;
}

String::String(const String& other)
    : capacity(other.capacity), length(other.length), text(allocateText(other.capacity)) {
    std::memcpy(text, other.text, static_cast<size_t>(length) + 1);
}

String& String::operator=(const String& other) {
    if (&other == this) return *this;
    length = other.length;
    capacity = other.capacity;
    base::release(text);
    text = nullptr;
    text = allocateText(capacity);
    std::memcpy(text, other.text, static_cast<size_t>(length) + 1);
    return *this;
}

String::~String() { base::release(text); }

char String::charAt(uint16_t index) const { return index < length ? text[index] : 0; }

}  // namespace base
