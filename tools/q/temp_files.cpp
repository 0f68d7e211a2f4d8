#include "temp_files.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "posix/files.h"
#include "posix/process.h"

namespace q {

namespace {

constexpr int slotCount = 4;
constexpr size_t slotBytes = 4096;

// Fixed buffers, so that a signal handler can walk them without allocating.
char slots[slotCount][slotBytes];
std::atomic<bool> used[slotCount];

}  // namespace

bool rememberTempFile(const std::string& path) {
    if (path.size() >= slotBytes) return false;
    for (int i = 0; i < slotCount; ++i) {
        if (used[i].load()) continue;
        std::memcpy(slots[i], path.c_str(), path.size() + 1);
        used[i].store(true);
        return true;
    }
    return false;
}

void forgetTempFile(const std::string& path) {
    for (int i = 0; i < slotCount; ++i)
        if (used[i].load() && path == slots[i]) used[i].store(false);
}

void removeTempFile(const std::string& path) {
    forgetTempFile(path);
    posix::eraseFile(path.c_str());
}

void removeAllTempFiles() {
    for (int i = 0; i < slotCount; ++i)
        if (used[i].load()) {
            posix::eraseFile(slots[i]);
            used[i].store(false);
        }
}

bool TempFile::createWith(std::string pattern, int suffixLength, const std::string& bytes,
                          std::string& error) {
    int fd = create(pattern, suffixLength);
    if (fd < 0) {
        error = pattern + ": " + std::strerror(errno);
        return false;
    }
    bool ok = posix::writeAll(fd, bytes.data(), bytes.size());
    int saved = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (!ok) error = path + ": " + std::strerror(saved);
    return ok;
}

}  // namespace q
