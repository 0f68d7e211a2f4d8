#include "tools/grep/file_search.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "tools/grep/descriptors.h"

namespace grep {

OwnOutput OwnOutput::ofStdio() {
    OwnOutput o;
    struct stat out;
    if (::fstat(STDOUT_FILENO, &out) == 0 && S_ISREG(out.st_mode)) {
        o.isFile = true;
        o.dev = out.st_dev;
        o.ino = out.st_ino;
    }
    if (::fstat(STDERR_FILENO, &out) == 0 && S_ISREG(out.st_mode)) {
        o.errorIsFile = true;
        o.errorDev = out.st_dev;
        o.errorIno = out.st_ino;
    }
    return o;
}

bool OwnOutput::isOwn(const struct stat& file) const {
    return (isFile && file.st_dev == dev && file.st_ino == ino) ||
           (errorIsFile && file.st_dev == errorDev && file.st_ino == errorIno);
}

namespace {

// Blocks read from disks so far by the calling thread (RUSAGE_THREAD), or by the
// whole process (RUSAGE_SELF: the ring's own workers, which read for it, are
// its threads too).
long diskBlocksRead(int who) {
    struct rusage use;
    return ::getrusage(who, &use) == 0 ? use.ru_inblock : 0;
}

}  // namespace

FileSearcher::FileSearcher(const text::Matcher& matcher, OwnOutput output, Batching batching, size_t batchFiles)
    : scanner_(matcher), output_(output), batching_(batching), batchFiles_(batchFiles) {
    if (batching_ == Batching::fromDisk) {
        // Without the count of blocks read (an older kernel, no /proc), the ring
        // throughout, as for any file system whose reads it cannot see.
        static const bool counted = ::access("/proc/self/io", F_OK) == 0;
        if (!counted) batching_ = Batching::on;
        threadBlocks_ = diskBlocksRead(RUSAGE_THREAD);
    }
    useRing_ = batching_ == Batching::on;
    if (useRing_) ringReady();
}

bool FileSearcher::ringReady() {
    if (!ringTried_ && scanner_.ready()) {
        ringTried_ = true;
        batch_.reset(new (std::nothrow) BatchReader(scanner_.firstReadSize(), batchFiles_));
        if (batch_ && !batch_->ready()) batch_.reset();
    }
    return batch_ != nullptr && batch_->ready();
}

void FileSearcher::chooseReads(Source source) {
    if (batching_ != Batching::fromDisk) return;
    if (source != Source::local) {
        // Network and FUSE reads are not counted as a disk's.
        useRing_ = source == Source::other;
        return;
    }
    // Plain calls read in this thread, and its own count tells; the ring's reads
    // may be its workers', and only the process's count has them. So a worker
    // whose files come from memory makes no ring, whatever the others read.
    auto count = [](bool ring) { return diskBlocksRead(ring ? RUSAGE_SELF : RUSAGE_THREAD); };
    auto last = [this](bool ring) -> long& { return ring ? processBlocks_ : threadBlocks_; };
    const bool ring = useRing_;
    const long blocks = count(ring);
    useRing_ = blocks != last(ring);
    last(ring) = blocks;
    if (useRing_ != ring) last(useRing_) = count(useRing_);  // the other count from now
}

int FileSearcher::openFlags(bool follow) {
    // O_NONBLOCK: a FIFO swapped in after the listing must not hang the search.
    return O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (follow ? 0 : O_NOFOLLOW);
}

namespace {

FileSearcher::Outcome openFailed(int err) {
    // ELOOP: replaced by a symlink since the listing; ENOENT: gone since.
    if (err == ELOOP || err == ENOENT) return {FileSearcher::Result::gone, 0};
    return {FileSearcher::Result::error, err};
}

}  // namespace

FileSearcher::Outcome FileSearcher::search(int dirFd, File file, Source source) {
    const int flags = openFlags(file.follow);
    int fd;
    {
        OwnDescriptorCalls unseen;
        fd = ::openat(dirFd, file.name, flags);
    }
    if (fd < 0 && errno == EMFILE && pendingCount_ > 0) {
        closeAll();
        OwnDescriptorCalls unseen;
        fd = ::openat(dirFd, file.name, flags);
    }
    if (fd < 0) return openFailed(errno);
    return searchOpen(fd, scanner_.scanFd(fd, source), file.ino);
}

void FileSearcher::search(int dirFd, const File* files, size_t n, Source source, Outcome* outcomes) {
    if (useRing_ && !ringReady()) useRing_ = false;
    while (n > 0) {
        const size_t count = std::min(n, batched() ? batch_->capacity() : BatchReader::capacityShared);
        if (count == 1 || !batched() || source == Source::pseudo) {
            // One file costs the same either way.
            for (size_t i = 0; i < count; ++i) outcomes[i] = search(dirFd, files[i], source);
        } else {
            // The batch's files stay open together: room for them first.
            if (pendingCount_ + int(count) > pendingMax) closeAll();
            const char* names[BatchReader::capacityMax];
            int flags[BatchReader::capacityMax], fds[BatchReader::capacityMax];
            long got[BatchReader::capacityMax];
            for (size_t i = 0; i < count; ++i) {
                names[i] = files[i].name;
                flags[i] = openFlags(files[i].follow);
            }
            if (!batch_->openAndRead(dirFd, names, flags, count, fds, got)) {
                // The ring failed: what it opened goes, and the batch is done file by file.
                OwnDescriptorCalls unseen;
                for (size_t i = 0; i < count; ++i)
                    if (fds[i] >= 0) ::close(fds[i]);
                continue;
            }
            for (size_t i = 0; i < count; ++i) {
                if (fds[i] == -ENOENT || fds[i] == -ELOOP) {
                    outcomes[i] = openFailed(-fds[i]);
                } else if (fds[i] < 0) {
                    // Out of fds, or a refusal that may be of io_uring alone: the
                    // plain open decides.
                    outcomes[i] = search(dirFd, files[i], source);
                } else if (got[i] < 0) {
                    // Nothing was read (a FIFO swapped in, an interrupted or refused
                    // read): the plain read decides, from the start of the file.
                    outcomes[i] = searchOpen(fds[i], scanner_.scanFd(fds[i], source), files[i].ino);
                } else {
                    outcomes[i] = searchOpen(
                        fds[i], scanner_.scanFdAfter(fds[i], source, batch_->buffer(i), size_t(got[i])),
                        files[i].ino);
                }
            }
        }
        files += count;
        outcomes += count;
        n -= count;
    }
    chooseReads(source);
}

FileSearcher::Outcome FileSearcher::searchOpen(int fd, Scanner::Result r, ino_t ino) {
    if (r == Scanner::Result::match && output_.mayBe(ino)) {
        struct stat st;
        OwnDescriptorCalls unseen;
        if (::fstat(fd, &st) == 0 && output_.isOwn(st)) {
            r = Scanner::Result::noMatch;  // our own output or errors, appended to
        }
    }
    closeLater(fd);
    switch (r) {
    case Scanner::Result::match: return {Result::match, 0};
    case Scanner::Result::readError: return {Result::error, scanner_.error()};
    case Scanner::Result::tooLong: return {Result::error, EFBIG};  // not searched to its end
    default: return {Result::noMatch, 0};
    }
}

void FileSearcher::closeLater(int fd) {
    if (pendingCount_ == pendingMax) closeAll();
    pending_[pendingCount_++] = fd;
}

void FileSearcher::closeAll() {
    OwnDescriptorCalls unseen;
    std::sort(pending_, pending_ + pendingCount_);
    // Each run of consecutive fds is ours alone: one call closes it.
    for (int i = 0; i < pendingCount_;) {
        int j = i + 1;
        while (j < pendingCount_ && pending_[j] == pending_[j - 1] + 1) ++j;
        bool done = false;
#ifdef SYS_close_range
        if (j - i > 1)
            done = ::syscall(SYS_close_range, unsigned(pending_[i]), unsigned(pending_[j - 1]), 0u) == 0;
#endif
        for (int k = i; !done && k < j; ++k) ::close(pending_[k]);
        i = j;
    }
    pendingCount_ = 0;
}

}  // namespace grep
