// The live count's file on POSIX.
#include "tools/grep/progress.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace grep {

int64_t Progress::now() {
    timespec t;
    // The coarse clock is read without a system call; its few milliseconds do here.
#ifdef CLOCK_MONOTONIC_COARSE
    clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
#else
    clock_gettime(CLOCK_MONOTONIC, &t);
#endif
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

Progress::Progress(const char* path) {
    if (path == nullptr || *path == '\0') return;
    // Never made here; O_NONBLOCK so a FIFO put in its place cannot hold the search up.
    int fd = ::open(path, O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return;
    }
    fd_ = fd;
    nextAt_.store(now() + interval, std::memory_order_relaxed);
}

Progress::~Progress() {
    if (fd_ >= 0) ::close(fd_);
}

bool Progress::put(const char* text, size_t size) { return ::pwrite(fd_, text, size, 0) == ssize_t(size); }

}  // namespace grep
