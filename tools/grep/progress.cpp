#include "tools/grep/progress.h"

#include <cstddef>

namespace grep {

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
    if (put(p, size)) written_ = count;
}

}  // namespace grep
