// Files a byte at a time over POSIX descriptors: what both backends give as
// pc::fileOpen and its companions.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "posix/file_kind.h"

namespace posix {

// Handles are the descriptors themselves (>= 0); -1 is a failure.
int fileOpen(const char* name);      // existing file, read and write access
int fileCreate(const char* name);    // created (0666 before umask) or emptied, read and write
int fileOpenRead(const char* name);  // existing file, read only; never a FIFO's wait
// A new file (0600), read and write: fails when the name exists in any form,
// a symbolic link included, so nothing is ever written through one.
int fileCreateNew(const char* name);
// The same new file as a bare descriptor (not a handle of the byte services),
// with `access` O_WRONLY or O_RDWR: for a child's standard output or error.
// -1 on failure (errno).
int openNewFile(const char* name, int access);
int fileReadByte(int handle, uint8_t* byte);  // 1 when a byte was read, 0 at end of file or error
// Up to `count` bytes, those read ahead for fileReadByte first; 0 at end of
// file or on error.
size_t fileRead(int handle, uint8_t* buffer, size_t count);
int fileWriteByte(int handle, uint8_t byte);  // 1 when written, 0 on failure
void fileClose(int handle);

// What a name is now.
FileKind fileKind(const char* name);

// Writes all of `data`, retrying where a write is interrupted or would block
// (a terminal set non-blocking by another program); false when it fails.
// Async-signal-safe.
bool writeAll(int fd, const char* data, size_t length);

// The folder a path names a file in: "." for a bare name, "/" at the top.
std::string folderOf(const std::string& path);

// Syncs the folder itself, so that a name made, renamed or removed in it
// lasts through a power loss; false when it cannot.
bool syncFolder(const std::string& folder);

// How reading a whole file went.
enum class WholeFile : uint8_t { read, cannotOpen, notRegular, tooLarge, failed };

// Appends the whole of the regular file `name` to `data` when it holds no
// more than `limit` bytes; never waits on a FIFO or a device. `st`, when
// given, gets the file's status once it is open. On cannotOpen and failed,
// errno says why; after a failure `data` holds what was read before it.
WholeFile readRegularFile(const char* name, size_t limit, std::string& data, struct stat* st = nullptr);

}  // namespace posix
