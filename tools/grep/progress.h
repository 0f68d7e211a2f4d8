// The live count for the front end: how many files have been searched so far,
// written now and then into a file it made and reads (TVREPL_PROGRESS).
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace grep {

class Progress {
public:
    // path: an existing regular file; anything else (or nullptr) and the count
    // is kept but never written.
    explicit Progress(const char* path);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // Files searched (read, or skipped as binary): at most ten writes a second,
    // by whichever worker comes by when one is due.
    void add(uint64_t files);
    // The last write, when the search is done.
    void finish();
    // The descriptor every worker's file table must keep; -1 when there is none.
    int fd() const { return fd_; }

private:
    static constexpr int64_t interval = 100 * 1000 * 1000;  // ten a second

    void write(uint64_t count);
    // The system's side (progress_posix.cpp, progress_windows.cpp): a monotonic
    // clock in nanoseconds, and the whole text written at the file's start.
    static int64_t now();
    bool put(const char* text, size_t size);

    int fd_ = -1;
    std::atomic<uint64_t> count_{0};
    std::atomic<int64_t> nextAt_{0};  // now(): the next write is due
    std::mutex writing_;
    uint64_t written_ = 0;  // guarded by writing_
};

}  // namespace grep
