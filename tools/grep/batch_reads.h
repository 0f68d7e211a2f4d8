// Opening a batch of files of one folder and making the first read of each
// with io_uring: two system calls for the batch instead of two for every file,
// and from a cold cache the batch's reads wait for the disk together.
#pragma once
#include <cstddef>
#include <cstdint>

struct io_uring;

namespace grep {

class BatchReader {
public:
    // Each file's first read needs a buffer of its own: 8 of 32 KiB keep a worker
    // within rg's memory at fifteen threads; a search of one thread has room for
    // 16, which halve its calls to the ring.
    static constexpr size_t capacityMax = 16;
    static constexpr size_t capacityShared = 8;

    // Each file's first read asks for readSize bytes; up to `capacity` files a
    // batch (at most capacityMax). When io_uring cannot be had (an older kernel, a
    // filter that forbids it, no memory) or every processor already has a
    // reader, ready() is false.
    BatchReader(size_t readSize, size_t capacity);
    ~BatchReader();
    BatchReader(const BatchReader&) = delete;
    BatchReader& operator=(const BatchReader&) = delete;

    bool ready() const { return ring_ != nullptr && !broken_; }

    // Opens names[i] in dirFd with flags[i] (open(2) flags), then reads from the
    // start of each file opened. fds[i]: the fd, or -errno; got[i] (for an fd):
    // the bytes now in buffer(i), or -errno. At most capacity() files. False when
    // the ring itself failed: the reader is no longer ready and the caller does
    // the batch itself; any fd it got is in fds.
    bool openAndRead(int dirFd, const char* const* names, const int* flags, size_t n, int* fds, long* got);

    const uint8_t* buffer(size_t i) const { return buffers_ + i * stride_; }
    size_t capacity() const { return capacity_; }

private:
    bool collect(size_t count, size_t tags, long* results);

    io_uring* ring_ = nullptr;
    bool broken_ = false;   // requests may be in flight: the buffers are kept to the end
    bool counted_ = false;  // one of the readers the processors allow
    uint8_t* buffers_ = nullptr;
    size_t readSize_;
    size_t stride_;
    size_t capacity_;
};

}  // namespace grep
