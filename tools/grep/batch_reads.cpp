#include "tools/grep/batch_reads.h"

#include <liburing.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

#include "tools/grep/processors.h"
#include "tools/grep/descriptors.h"

namespace grep {

namespace {

// Room for a whole batch and a little more, so a submission never waits for room.
constexpr unsigned ringEntries = 2 * BatchReader::capacityMax;

// The longest a batch is waited for, in milliseconds.
constexpr long waitBoundMs = 1000;

bool setUp(io_uring& ring) {
    OwnDescriptorCalls unseen;  // the ring's fd, made by a call it does not see
    // One thread submits and reaps; completions run when it asks for them.
    // Older kernels refuse the flags: plain then.
    if (io_uring_queue_init(ringEntries, &ring, IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN) !=
            0 &&
        io_uring_queue_init(ringEntries, &ring, 0) != 0) {
        return false;
    }
    // A read at the file's own position, so the rest of it can follow with read(2).
    bool usable = (ring.features & IORING_FEAT_RW_CUR_POS) != 0;
    if (usable) {
        io_uring_probe* probe = io_uring_get_probe_ring(&ring);
        usable = probe != nullptr && io_uring_opcode_supported(probe, IORING_OP_OPENAT) &&
                 io_uring_opcode_supported(probe, IORING_OP_READ);
        if (probe != nullptr) io_uring_free_probe(probe);
    }
    if (!usable) io_uring_queue_exit(&ring);
    return usable;
}

// Rings in use. Workers beyond one per processor add no speed, so they go
// without: a ring and its buffers cost time to set up and half a MiB each.
std::atomic<int> ringsInUse{0};

}  // namespace

BatchReader::BatchReader(size_t readSize, size_t capacity)
    : readSize_(readSize), stride_((readSize + 4095) / 4096 * 4096), capacity_(std::min(capacity, capacityMax)) {
    static const int limit = int(processorCount());
    if (ringsInUse.fetch_add(1) >= limit) {
        ringsInUse.fetch_sub(1);
        return;
    }
    counted_ = true;
    // Page-aligned buffers: the kernel's copy runs markedly slower into misaligned ones.
    buffers_ = static_cast<uint8_t*>(std::aligned_alloc(4096, capacity_ * stride_));
    if (buffers_ == nullptr) return;
    auto* ring = new (std::nothrow) io_uring{};
    if (ring == nullptr) return;
    if (!setUp(*ring)) {
        delete ring;
        return;
    }
    ring_ = ring;
}

BatchReader::~BatchReader() {
    if (ring_ != nullptr) {
        OwnDescriptorCalls unseen;
        io_uring_queue_exit(ring_);
        delete ring_;
    }
    // After a failure the kernel may still write into them.
    if (!broken_) std::free(buffers_);
    if (counted_) ringsInUse.fetch_sub(1);
}

// The results of `count` requests, each tagged with its index below `tags`, in
// results[tag]. A ring's read waits for data even on a file opened not to (a
// FIFO swapped in after the listing, a device): the wait is bounded, and after
// it the ring is given up, its requests left to the kernel, and the plain calls
// decide. Reads of a slow disk do not come near the bound.
bool BatchReader::collect(size_t count, size_t tags, long* results) {
    __kernel_timespec bound{waitBoundMs / 1000, (waitBoundMs % 1000) * 1000000LL};
    io_uring_cqe* cqe = nullptr;
    int submitted;
    do submitted = io_uring_submit_and_wait_timeout(ring_, &cqe, unsigned(count), &bound, nullptr);
    while (submitted == -EINTR);
    bool ok = submitted >= 0 && size_t(submitted) == count;
    // What did complete is kept, so that the caller closes every fd it got.
    size_t seen = 0;
    while (seen < count && io_uring_peek_cqe(ring_, &cqe) == 0) {
        if (cqe->user_data < tags) results[cqe->user_data] = cqe->res;
        io_uring_cqe_seen(ring_, cqe);
        ++seen;
    }
    return ok && seen == count;
}

bool BatchReader::openAndRead(int dirFd, const char* const* names, const int* flags, size_t n, int* fds,
                              long* got) {
    long opened[capacityMax];
    for (size_t i = 0; i < n; ++i) {
        io_uring_sqe* sqe = io_uring_get_sqe(ring_);
        io_uring_prep_openat(sqe, dirFd, names[i], flags[i], 0);
        io_uring_sqe_set_data64(sqe, i);
    }
    for (size_t i = 0; i < n; ++i) opened[i] = -ECANCELED;
    bool ok = collect(n, n, opened);
    for (size_t i = 0; i < n; ++i) fds[i] = int(opened[i]);
    if (!ok) {
        broken_ = true;
        return false;
    }

    size_t reads = 0;
    for (size_t i = 0; i < n; ++i) {
        got[i] = -ECANCELED;
        if (fds[i] < 0) continue;
        io_uring_sqe* sqe = io_uring_get_sqe(ring_);
        io_uring_prep_read(sqe, fds[i], buffers_ + i * stride_, unsigned(readSize_), uint64_t(-1));
        io_uring_sqe_set_data64(sqe, i);
        ++reads;
    }
    if (reads > 0 && !collect(reads, n, got)) {
        broken_ = true;
        return false;
    }
    return true;
}

}  // namespace grep
