// The file services of both backends: the in-memory PC keeps real files too,
// so each gives the POSIX descriptors themselves.
#include "posix/files.h"
#include "pc/pc.h"

namespace pc {

int fileOpen(const char* name) { return posix::fileOpen(name); }
int fileCreate(const char* name) { return posix::fileCreate(name); }
int fileOpenRead(const char* name) { return posix::fileOpenRead(name); }
FileKind fileKind(const char* name) { return posix::fileKind(name); }
int fileCreateNew(const char* name) { return posix::fileCreateNew(name); }
int fileReadByte(int handle, uint8_t* byte) { return posix::fileReadByte(handle, byte); }
uint16_t fileRead(int handle, uint8_t* buffer, uint16_t count) {
    return static_cast<uint16_t>(posix::fileRead(handle, buffer, count));
}
int fileWriteByte(int handle, uint8_t byte) { return posix::fileWriteByte(handle, byte); }
void fileClose(int handle) { posix::fileClose(handle); }

}  // namespace pc
