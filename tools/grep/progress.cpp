#include "tools/grep/progress.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace grep {

namespace {

constexpr int64_t interval = 100 * 1000 * 1000;  // ten a second

int64_t now() {
    timespec t;
    // The coarse clock is read without a system call; its few milliseconds do here.
#ifdef CLOCK_MONOTONIC_COARSE
    clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
#else
    clock_gettime(CLOCK_MONOTONIC, &t);
#endif
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

}  // namespace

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

void Progress::add(uint64_t files) {
    if (files == 0) return;
    count_.fetch_add(files, std::memory_order_relaxed);
    if (fd_ < 0) return;
    int64_t due = nextAt_.load(std::memory_order_relaxed);
    const int64_t t = now();
    if (t < due) return;
    // One worker writes; the others go on searching.
    if (!nextAt_.compare_exchange_strong(due, t + interval, std::memory_order_relaxed)) return;
    std::unique_lock<std::mutex> lock(writing_, std::try_to_lock);
    if (lock.owns_lock()) write(count_.load(std::memory_order_relaxed));
}

void Progress::finish() {
    if (fd_ < 0) return;
    std::lock_guard<std::mutex> lock(writing_);
    write(count_.load(std::memory_order_relaxed));
}

void Progress::write(uint64_t count) {
    // The number only grows: a count read before another worker's write is not
    // written after it. Its digits never get fewer, so each write covers the last.
    if (count < written_) return;
    char line[24];
    char* p = line + sizeof line;
    *--p = '\n';
    uint64_t n = count;
    do *--p = char('0' + n % 10);
    while ((n /= 10) != 0);
    const size_t size = size_t(line + sizeof line - p);
    if (::pwrite(fd_, p, size, 0) == ssize_t(size)) written_ = count;
}

}  // namespace grep
