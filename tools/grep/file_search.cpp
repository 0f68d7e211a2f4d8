#include "tools/grep/file_search.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tvgrep {

OwnOutput OwnOutput::ofStdout() {
    OwnOutput o;
    struct stat out;
    if (::fstat(STDOUT_FILENO, &out) == 0 && S_ISREG(out.st_mode)) {
        o.isFile = true;
        o.dev = out.st_dev;
        o.ino = out.st_ino;
    }
    return o;
}

FileSearcher::Result FileSearcher::search(int dirFd, const char* name, bool follow, bool shortReadEnds) {
    error_ = 0;
    // O_NONBLOCK: a FIFO swapped in after the listing must not hang the search.
    int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (follow ? 0 : O_NOFOLLOW);
    int fd = ::openat(dirFd, name, flags);
    if (fd < 0) {
        // ELOOP: replaced by a symlink since the listing; ENOENT: gone since.
        if (errno == ELOOP || errno == ENOENT) return Result::gone;
        error_ = errno;
        return Result::error;
    }
    Scanner::Result r = scanner_.scanFd(fd, shortReadEnds);
    if (r == Scanner::Result::match && output_.isFile) {
        struct stat st;
        if (::fstat(fd, &st) == 0 && st.st_dev == output_.dev && st.st_ino == output_.ino) {
            r = Scanner::Result::noMatch;  // our own output, appended to
        }
    }
    ::close(fd);
    switch (r) {
    case Scanner::Result::match: return Result::match;
    case Scanner::Result::readError: error_ = scanner_.error(); return Result::error;
    default: return Result::noMatch;
    }
}

}  // namespace tvgrep
