// Files a byte at a time over POSIX descriptors: what both backends give as
// pc::fileOpen and its companions.
#pragma once

#include <cstdint>

namespace posix {

// Handles are the descriptors themselves (>= 0); -1 is a failure.
int fileOpen(const char* name);    // existing file, read and write access
int fileCreate(const char* name);  // created (0666 before umask) or emptied, read and write
int fileReadByte(int handle, uint8_t* byte);  // 1 when a byte was read, 0 at end of file or error
int fileWriteByte(int handle, uint8_t byte);  // 1 when written, 0 on failure
void fileClose(int handle);

}  // namespace posix
