// The byte services over descriptors, the same on every system: the
// opening of each kind of file is the system's own (files.cpp).
#include "posix/byte_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "posix/files.h"

namespace posix {

namespace {

// A list file can run to megabytes and is read a byte at a time, so reads
// come from a buffer per handle rather than a system call per byte.
constexpr size_t readBufferSize = 16384;

struct OpenFile {
    std::unique_ptr<uint8_t[]> buffer;
    size_t filled = 0;
    size_t next = 0;
};

std::unordered_map<int, OpenFile>& openFiles() {
    static std::unordered_map<int, OpenFile> files;
    return files;
}

// A write must land where the reader has got to, not where the buffer's
// last read left the descriptor: give back what was read ahead.
bool dropReadAhead(int handle, OpenFile& file) {
    if (file.next < file.filled) {
        off_t back = static_cast<off_t>(file.filled - file.next);
        if (::lseek(handle, -back, SEEK_CUR) < 0) return false;
    }
    file.filled = 0;
    file.next = 0;
    return true;
}

}  // namespace

int trackHandle(int fd) {
    if (fd < 0) return -1;
    OpenFile& file = openFiles()[fd];
    file.filled = 0;
    file.next = 0;
    return fd;
}

int fileReadByte(int handle, uint8_t* byte) {
    auto found = openFiles().find(handle);
    if (found == openFiles().end() || !byte) return 0;
    OpenFile& file = found->second;
    if (file.next == file.filled) {
        if (!file.buffer) file.buffer.reset(new uint8_t[readBufferSize]);
        ssize_t got;
        do {
            got = ::read(handle, file.buffer.get(), readBufferSize);
        } while (got < 0 && errno == EINTR);
        file.next = 0;
        file.filled = got > 0 ? static_cast<size_t>(got) : 0;
        if (file.filled == 0) return 0;
    }
    *byte = file.buffer[file.next++];
    return 1;
}

size_t fileRead(int handle, uint8_t* buffer, size_t count) {
    auto found = openFiles().find(handle);
    if (found == openFiles().end() || !buffer) return 0;
    OpenFile& file = found->second;
    if (file.next < file.filled) {
        size_t given = std::min(count, file.filled - file.next);
        std::memcpy(buffer, file.buffer.get() + file.next, given);
        file.next += given;
        return given;
    }
    ssize_t got;
    do {
        got = ::read(handle, buffer, count);
    } while (got < 0 && errno == EINTR);
    return got > 0 ? static_cast<size_t>(got) : 0;
}

int fileWriteByte(int handle, uint8_t byte) {
    auto found = openFiles().find(handle);
    if (found == openFiles().end()) return 0;
    if (!dropReadAhead(handle, found->second)) return 0;
    ssize_t put;
    do {
        put = ::write(handle, &byte, 1);
    } while (put < 0 && errno == EINTR);
    return put == 1 ? 1 : 0;
}

void fileClose(int handle) {
    auto found = openFiles().find(handle);
    if (found == openFiles().end()) return;
    openFiles().erase(found);
    ::close(handle);
}

}  // namespace posix
