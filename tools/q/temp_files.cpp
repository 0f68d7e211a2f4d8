#include "temp_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "posix/files.h"

namespace q {

namespace {

constexpr int slotCount = 4;

// Fixed buffers, so that a signal handler can walk them without allocating.
char slots[slotCount][PATH_MAX];
std::atomic<bool> used[slotCount];

}  // namespace

bool rememberTempFile(const std::string& path) {
    if (path.size() >= PATH_MAX) return false;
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
    ::unlink(path.c_str());
}

void removeAllTempFiles() {
    for (int i = 0; i < slotCount; ++i)
        if (used[i].load()) {
            ::unlink(slots[i]);
            used[i].store(false);
        }
}

int TempFile::create(std::string pattern, int suffixLength) {
    // Blocked signals while the name is being made and remembered: a
    // SIGTERM in between would leave the file behind.
    sigset_t all, old;
    sigfillset(&all);
    ::sigprocmask(SIG_BLOCK, &all, &old);
    int fd = ::mkstemps(pattern.data(), suffixLength);
    int saved = errno;
    if (fd >= 0) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        if (!rememberTempFile(pattern)) {
            ::close(fd);
            ::unlink(pattern.c_str());
            fd = -1;
            saved = ENAMETOOLONG;
        } else {
            path = pattern;
        }
    }
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
    errno = saved;
    return fd;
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
