// Searching one file for grep.com: a streaming reader that hands blocks to the
// shared matcher and stops at the first match.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "text/matcher.h"

namespace grep {

// What a file's reads may be trusted to do, by the file system it lies on.
enum class Source {
    local,   // a read shorter than asked is the end (local disk and memory file systems)
    other,   // reads go on until one gives 0 (FUSE, network file systems)
    // procfs, sysfs and the like: files that may never end, or wait for data that
    // never comes. Read until 0, but at most pseudoLimit bytes; a read that would
    // wait is an error, not an empty file.
    pseudo,
};

// The most of a pseudo file searched: more than any text such a file holds
// (kallsyms is a few MiB), bounded for those that are endless in effect.
constexpr size_t pseudoLimit = 64 * 1024 * 1024;

// Threads beyond the caller's that may share the search of one big mapped file
// (at most 8); 0 until set.
void setMappedHelpers(unsigned helpers);

// Streams one file through a buffer it reuses from file to file. Block sizes
// other than the default are for tests.
class Scanner {
public:
    // tooLong: a pseudo file, searched up to pseudoLimit without a match.
    enum class Result { noMatch, match, binary, readError, tooLong };

    // Fills buf with up to cap bytes; returns the count, 0 at the end, < 0 on error
    // (with errno set).
    using ReadFn = long (*)(void* context, uint8_t* buf, size_t cap);

    // `matcher` must outlive the scanner; several scanners may share it. Files past
    // the first read are rarely long (the long ones are mapped, see scanMapped): 64 KiB
    // reads cost few calls and little memory a worker.
    explicit Scanner(const text::Matcher& matcher, size_t blockSize = 64 * 1024);

    // False when the buffer could not be allocated: scan() then reports ENOMEM.
    bool ready() const { return storage_ != nullptr; }

    // A file is binary when its first block read holds a NUL byte; reading stops
    // at the first match. On readError, error() is the errno. With shortReadEnds a
    // read that returns less than asked is taken as the end of the file, as it is
    // for a regular file on a local file system: that saves the read that returns 0.
    Result scan(ReadFn read, void* context, bool shortReadEnds = false);
    Result scanFd(int fd, Source source);
    // The same, with the first read already done elsewhere: `got` bytes of the
    // file at `first`, read with a request of firstReadSize() bytes. The rest of
    // the file comes from fd.
    Result scanFdAfter(int fd, Source source, const uint8_t* first, size_t got);
    size_t firstReadSize() const { return firstBlock_; }
    int error() const { return error_; }

    // The read buffer, free between files: the walk lists a folder into it, as a
    // folder is never listed while one of its files is scanned. Page-aligned,
    // scratchSize() bytes; null when not ready().
    uint8_t* scratch() { return storage_.get(); }
    size_t scratchSize() const { return head_ + block_; }

private:
    Result scanFile(int fd, Source source, const uint8_t* first, long got);
    // False when the file could not be mapped (then it is read).
    bool scanMapped(int fd, size_t size, Result& result);
    Result run(ReadFn read, void* context, bool shortReadEnds, const uint8_t* first, long firstGot);

    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };

    const text::Matcher* matcher_;
    size_t keep_ = 0;        // bytes held back at the end of a block: a match and what follows it
    size_t head_ = 0;        // room for the carried tail in front of each read
    size_t block_ = 0;       // bytes asked for by each read
    size_t firstBlock_ = 0;  // by the first read of a file
    std::unique_ptr<uint8_t, Free> storage_;
    int error_ = 0;
    int mapFd_ = -1;  // during scanFile: the fd of a file that may be mapped
};

}  // namespace grep
