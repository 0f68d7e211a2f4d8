// The scanner's loop over a file's blocks, whatever reads them.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "tools/grep/search.h"

namespace grep {

Scanner::Scanner(const text::Matcher& matcher, size_t blockSize) : matcher_(&matcher) {
    keep_ = matcher.longestMatch() + text::Matcher::contextAfter();
    // The carried tail (untried starts plus the bytes before them that the word
    // edge looks at) sits just before the read position, so every read lands on a
    // page boundary: the kernel's copy runs markedly slower into a misaligned buffer.
    head_ = (keep_ + text::Matcher::contextBefore() + 4095) / 4096 * 4096;
    block_ = blockSize > 0 ? blockSize : 1;
    if (block_ >= 4096) block_ = (block_ + 4095) / 4096 * 4096;
    firstBlock_ = std::min(block_, size_t(32 * 1024));
    storage_.reset(static_cast<uint8_t*>(
        ::operator new((head_ + block_ + 4095) / 4096 * 4096, std::align_val_t(4096), std::nothrow)));
}

Scanner::Result Scanner::scan(ReadFn read, void* context, bool shortReadEnds) {
    return run(read, context, shortReadEnds, nullptr, 0);
}

// `first`: the first block, read by the caller into a buffer of its own; the
// window starts there and moves into storage_ with the first carry.
Scanner::Result Scanner::run(ReadFn read, void* context, bool shortReadEnds, const uint8_t* first,
                             long firstGot) {
    error_ = 0;
    if (!storage_) {
        error_ = ENOMEM;
        return Result::readError;
    }
    const text::Matcher& m = *matcher_;
    uint8_t* const readAt = storage_.get() + head_;
    const uint8_t* data = readAt;  // the window being searched: carried tail, then new bytes
    size_t have = 0;               // bytes in the window
    size_t from = 0;               // first start not yet tried
    size_t total = 0;              // bytes read from the file
    bool firstRead = true;
    for (;;) {
        // A file that holds the text usually shows it early: the first read is
        // smaller, so such a file costs less copying.
        const size_t ask = firstRead ? firstBlock_ : block_;
        long got;
        if (firstRead && first != nullptr) {
            data = first;  // the carry copies out of it
            got = firstGot;
        } else {
            got = read(context, readAt, ask);
        }
        if (got < 0) {
            error_ = errno;
            return Result::readError;
        }
        if (firstRead) {
            firstRead = false;
            if (got > 0 && std::memchr(data, 0, size_t(got)) != nullptr) return Result::binary;
        }
        have += size_t(got);
        total += size_t(got);
        if (got == 0 || (shortReadEnds && size_t(got) < ask)) {
            // End of file: every start left.
            if (m.empty()) return Result::noMatch;
            return m.findIn(data, have, from, have).found() ? Result::match : Result::noMatch;
        }
        if (have > keep_) {
            // Only starts whose match and the character after it are in the window:
            // the rest wait for the next block.
            size_t to = have - keep_;
            if (to > from) {
                if (!m.empty() && m.findIn(data, have, from, to).found()) return Result::match;
                from = to;
            }
        }
        if (mapFd_ >= 0 && total >= mapCheck) {
            // Big: the whole file, mapped, searched from its start by the threads
            // that can be had (mapWhole). Not at one thread: mapped, a file whose
            // page cache is in 4 KiB pages took 1.6 times as long as read (in 2 MiB
            // folios, 0.6 times).
            Result mapped;
            if (mapWhole(mapped)) return mapped;
        }
        // Carry what the next block still needs: the untried starts and the bytes
        // before them.
        size_t tailStart = from > text::Matcher::contextBefore() ? from - text::Matcher::contextBefore() : 0;
        size_t tailLen = have - tailStart;
        std::memmove(readAt - tailLen, data + tailStart, tailLen);
        data = readAt - tailLen;
        have = tailLen;
        from -= tailStart;
    }
}

}  // namespace grep
