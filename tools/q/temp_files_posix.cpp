// Making a temporary file on POSIX.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "temp_files.h"

namespace q {

int TempFile::create(std::string pattern, int suffixLength) {
    // Blocked signals while the name is being made and remembered: a
    // SIGTERM in between would leave the file behind.
    sigset_t all, old;
    sigfillset(&all);
    ::sigprocmask(SIG_BLOCK, &all, &old);
    int fd = ::mkstemps(pattern.data(), suffixLength);
    int saved = errno;
    if (fd >= 0) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        if (!rememberTempFile(pattern)) {
            ::close(fd);
            ::unlink(pattern.c_str());
            fd = -1;
            saved = ENAMETOOLONG;
        } else {
            path = pattern;
        }
    }
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
    errno = saved;
    return fd;
}

}  // namespace q
