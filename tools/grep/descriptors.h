// Calls on a worker's own descriptors, as ThreadSanitizer is to see them.
//
// ThreadSanitizer keeps one table of descriptors for the whole process, and
// orders their uses by the calls it intercepts. Here each worker has a file table
// of its own (ownFileTable in walk.cpp), so one worker's fd 5 and another's are
// different files under one number; and descriptors come and go through calls it
// cannot see (openat2 and close_range by syscall(2), opens and the ring's own fd
// through io_uring), so it never learns that an fd was closed and its number
// given out again. Together that reports every descriptor as raced on every run.
// Around each such call it is asked to look away: the call's own bookkeeping of
// the number is skipped. What it then misses are the bytes such a call writes
// into a buffer; every buffer these calls use is one worker's alone. Memory the
// workers share (the pool, the listing, the live count) it still checks in full.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define TVGREP_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TVGREP_TSAN 1
#endif
#endif

#ifdef TVGREP_TSAN
extern "C" {
void AnnotateIgnoreReadsBegin(const char* file, int line);
void AnnotateIgnoreReadsEnd(const char* file, int line);
void AnnotateIgnoreWritesBegin(const char* file, int line);
void AnnotateIgnoreWritesEnd(const char* file, int line);
}
#endif

namespace grep {

// For the length of a scope.
class OwnDescriptorCalls {
public:
#ifdef TVGREP_TSAN
    OwnDescriptorCalls() {
        AnnotateIgnoreReadsBegin(__FILE__, __LINE__);
        AnnotateIgnoreWritesBegin(__FILE__, __LINE__);
    }
    ~OwnDescriptorCalls() {
        AnnotateIgnoreWritesEnd(__FILE__, __LINE__);
        AnnotateIgnoreReadsEnd(__FILE__, __LINE__);
    }
#else
    OwnDescriptorCalls() {}  // user-provided: a scope object, never "unused"
#endif
    OwnDescriptorCalls(const OwnDescriptorCalls&) = delete;
    OwnDescriptorCalls& operator=(const OwnDescriptorCalls&) = delete;
};

}  // namespace grep
