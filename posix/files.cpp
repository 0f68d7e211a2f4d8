/*
 * Opens, creates and classifies files by name, and reads, writes and syncs through descriptors.
 * The functions that give handles pass their descriptor, or -1, through trackHandle, so the byte
 * services know it; openNewFile leaves that step out, and fileCreateNew is the same open with it
 * added. syncFolder and readRegularFile open and close plain descriptors of their own, while
 * writeAll uses the caller's.
 */
#include "posix/files.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "posix/byte_files.h"

namespace posix {

namespace {

int openRetrying(const char* name, int flags, mode_t mode) {
    int fd;
    do {
        fd = ::open(name, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace

int fileOpen(const char* name) {
    if (!name) return -1;
    return trackHandle(openRetrying(name, O_RDWR | O_CLOEXEC, 0));
}

int fileCreate(const char* name) {
    if (!name) return -1;
    return trackHandle(openRetrying(name, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
}

int fileOpenRead(const char* name) {
    if (!name) return -1;
    // A symbolic link as the last part of the name fails here, and a terminal opened does not
    // become the controlling one.
    return trackHandle(openRetrying(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0));
}

int openNewFile(const char* name, int access) {
    if (!name) return -1;
    int fd = openRetrying(name, access | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // Readable and writable by us whatever the umask: the file is new, ours.
    if (fd >= 0) ::fchmod(fd, 0600);
    return fd;
}

int fileCreateNew(const char* name) { return trackHandle(openNewFile(name, O_RDWR)); }

// lstat looks at the name itself and stat at what it leads to, so a dangling link or a link to a
// folder is other.
FileKind fileKind(const char* name) {
    struct stat st;
    if (!name || ::lstat(name, &st) != 0) return FileKind::none;
    if (S_ISREG(st.st_mode)) return FileKind::regular;
    if (!S_ISLNK(st.st_mode)) return FileKind::other;
    if (::stat(name, &st) == 0 && S_ISREG(st.st_mode)) return FileKind::linkToRegular;
    return FileKind::other;
}

bool writeAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        ssize_t n = ::write(fd, data, length);
        if (n > 0) {
            data += n;
            length -= static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            // Waits at most 100 ms for room and then writes again whatever poll says, so a full
            // descriptor does not spin the loop.
            pollfd out{fd, POLLOUT, 0};
            ::poll(&out, 1, 100);
        } else {
            // A write that takes nothing ends here too, or the loop could run forever.
            return false;
        }
    }
    return true;
}

std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool syncFolder(const std::string& folder) {
    int fd = openRetrying(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

WholeFile readRegularFile(const char* name, size_t limit, std::string& data, struct stat* st) {
    int fd = ::open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return WholeFile::cannotOpen;
    struct stat own {};
    struct stat& status = st ? *st : own;
    WholeFile result = WholeFile::read;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        result = WholeFile::notRegular;
    else if (static_cast<uintmax_t>(status.st_size) > limit)
        result = WholeFile::tooLarge;
    size_t got = 0;
    char buf[65536];
    while (result == WholeFile::read) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            result = WholeFile::failed;
        } else if (n == 0) {
            break;
        } else if (static_cast<size_t>(n) > limit - got) {
            // got never exceeds limit, so the subtraction cannot wrap: with limit 10 and got 8, a
            // read of 3 exceeds 2 and is not appended.
            result = WholeFile::tooLarge;  // it grew while being read
        } else {
            data.append(buf, static_cast<size_t>(n));
            got += static_cast<size_t>(n);
        }
    }
    // close may change errno, which the caller reads after failed.
    int saved = errno;
    ::close(fd);
    errno = saved;
    return result;
}

}  // namespace posix
