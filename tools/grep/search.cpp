#include "tools/grep/search.h"

#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "tools/grep/descriptors.h"

namespace grep {

namespace {

struct FdReader {
    int fd;
    Source source;
    size_t left;  // pseudo files: bytes still to read before pseudoLimit
    bool cut = false;
};

long readFd(void* context, uint8_t* buf, size_t cap) {
    auto& r = *static_cast<FdReader*>(context);
    if (r.source == Source::pseudo) {
        if (r.left == 0) {
            r.cut = true;
            return 0;
        }
        cap = std::min(cap, r.left);
    }
    for (;;) {
        ssize_t got;
        {
            OwnDescriptorCalls unseen;
            got = ::read(r.fd, buf, cap);
        }
        if (got >= 0) {
            if (r.source == Source::pseudo) r.left -= size_t(got);
            return long(got);
        }
        if (errno == EINTR) continue;
        // A FIFO swapped in after the directory was read: opened without blocking, it
        // reads as empty rather than hanging. A pseudo file that would wait (kmsg, a
        // trace pipe) is one we could not read, and says so.
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && r.source != Source::pseudo) return 0;
        return -1;
    }
}

// A mapped file that shrinks under the search: touching a page past its new end
// raises SIGBUS. The search of the mapping jumps back out and the file is
// reported as a read error. A SIGBUS anywhere else is what it always was.
thread_local sigjmp_buf* mappedJump = nullptr;

unsigned mappedHelpersAllowed = 0;  // setMappedHelpers
// Of those, the ones not helping a search now: however many big files the
// workers meet at once, the helpers together stay within the count.
std::atomic<unsigned> mappedHelpersFree{0};

unsigned takeHelpers(unsigned want) {
    unsigned free = mappedHelpersFree.load(std::memory_order_relaxed);
    unsigned got;
    do got = std::min(want, free);
    while (got > 0 && !mappedHelpersFree.compare_exchange_weak(free, free - got, std::memory_order_relaxed));
    return got;
}

void onBus(int sig, siginfo_t*, void*) {
    if (sigjmp_buf* jump = mappedJump) {
        mappedJump = nullptr;
        siglongjmp(*jump, 1);
    }
    ::signal(sig, SIG_DFL);  // the fault happens again on return, and ends us as it would have
}

bool busHandled() {
    static const bool installed = [] {
        struct sigaction act {};
        act.sa_sigaction = onBus;
        act.sa_flags = SA_SIGINFO;
        sigemptyset(&act.sa_mask);
        return ::sigaction(SIGBUS, &act, nullptr) == 0;
    }();
    return installed;
}

// Mapped, a file is searched by several threads, each faulting in and scanning
// pieces of it: a 1 GB file in the page cache in 0.35 of the time of reading it
// with four threads, 0.2 with eight. One thread alone on a mapping is no faster
// than reading, and on files of a few dozen MiB the threads save little (the
// kernel tree's biggest, 24 MB, is read).
constexpr size_t mapMin = 64 << 20;
// Each piece is let go of once searched, so the pages held stay near a piece
// a thread, whatever the file's size.
constexpr size_t mapPiece = 2 << 20;
// A file is asked for its size once this much of it has been read without a
// match: a small file costs no fstat, a binary one is never mapped, and the
// mapping searches the start again in a fraction of the time it saves.
constexpr size_t mapCheck = 1 << 20;

}  // namespace

Scanner::Result Scanner::scanFdAfter(int fd, Source source, const uint8_t* first, size_t got) {
    return scanFile(fd, source, first, long(got));
}

Scanner::Result Scanner::scanFile(int fd, Source source, const uint8_t* first, long got) {
    FdReader r{fd, source, pseudoLimit};
    if (first == nullptr) {
        uint8_t* readAt = storage_ ? storage_.get() + head_ : nullptr;
        got = readAt != nullptr ? readFd(&r, readAt, firstBlock_) : 0;
        if (got < 0) {
            error_ = errno;
            return Result::readError;
        }
        first = readAt;
    } else if (source == Source::pseudo) {
        r.left = pseudoLimit > size_t(got) ? pseudoLimit - size_t(got) : 0;
    }
    // A big file on a local file system is searched where it lies in the page
    // cache (run, mapCheck).
    mapFd_ = source == Source::local && mappedHelpersAllowed > 0 ? fd : -1;
    Result result = run(readFd, &r, source == Source::local, first, got);
    mapFd_ = -1;
    return result == Result::noMatch && r.cut ? Result::tooLong : result;
}

namespace {

// One search of a mapping, shared by the threads that take its pieces.
struct MappedSearch {
    const text::Matcher* matcher;
    const uint8_t* data;
    size_t size;
    size_t piece;
    std::atomic<size_t> next{0};  // the start of the next piece not taken
    std::atomic<bool> found{false};
    std::atomic<bool> cut{false};  // a SIGBUS: the file shrank

    void take() {
        sigjmp_buf jump;
        if (sigsetjmp(jump, 1) != 0) {
            cut.store(true);
            return;
        }
        mappedJump = &jump;
        while (!found.load(std::memory_order_relaxed) && !cut.load(std::memory_order_relaxed)) {
            const size_t from = next.fetch_add(piece, std::memory_order_relaxed);
            if (from >= size) break;
            const size_t to = std::min(size, from + piece);
            if (matcher->findIn(data, size, from, to).found()) found.store(true);
            // Its pages let go of; a match from the piece before that runs into
            // them brings them back.
            ::madvise(const_cast<uint8_t*>(data) + from, to - from, MADV_DONTNEED);
        }
        mappedJump = nullptr;
    }
};

void* takePieces(void* search) {
    static_cast<MappedSearch*>(search)->take();
    return nullptr;
}

}  // namespace

void setMappedHelpers(unsigned helpers) {
    mappedHelpersAllowed = std::min(helpers, 8U);
    mappedHelpersFree.store(mappedHelpersAllowed);
}

bool Scanner::scanMapped(int fd, size_t size, Result& result) {
    if (!busHandled()) return false;
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (map == MAP_FAILED) return false;  // read as any other file, from where the first read ended
    ::madvise(map, size, MADV_SEQUENTIAL);
    MappedSearch search;
    search.matcher = matcher_;
    search.data = static_cast<const uint8_t*>(map);
    search.size = size;
    search.piece = mapPiece;
    // Threads that cannot be had are done without.
    pthread_t helpers[8];
    unsigned started = 0;
    const unsigned want = takeHelpers(unsigned(std::min<size_t>(std::size(helpers), (size - 1) / search.piece)));
    for (unsigned i = 0; i < want; ++i) {
        pthread_attr_t attr;
        if (pthread_attr_init(&attr) != 0) break;
        pthread_attr_setstacksize(&attr, 256 * 1024);
        const bool ok = pthread_create(&helpers[started], &attr, takePieces, &search) == 0;
        pthread_attr_destroy(&attr);
        if (!ok) break;
        ++started;
    }
    if (!matcher_->empty()) search.take();
    for (unsigned i = 0; i < started; ++i) pthread_join(helpers[i], nullptr);
    mappedHelpersFree.fetch_add(want, std::memory_order_relaxed);
    if (search.cut.load()) {
        // Cut short under us: what was there is gone, as when a read fails.
        error_ = EIO;
        result = Result::readError;
    } else {
        result = search.found.load() ? Result::match : Result::noMatch;
    }
    ::munmap(map, size);
    return true;
}

bool Scanner::mapWhole(Result& out) {
    const int fd = mapFd_;
    mapFd_ = -1;
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) >= mapMin &&
           scanMapped(fd, size_t(st.st_size), out);
}

Scanner::Result Scanner::scanFd(int fd, Source source) { return scanFile(fd, source, nullptr, 0); }

}  // namespace grep
