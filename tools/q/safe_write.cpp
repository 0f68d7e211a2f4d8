#include "safe_write.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "posix/files.h"
#include "temp_files.h"

namespace q {

namespace {

// What a replace walk takes on: larger files are left to the editor.
constexpr size_t largestWalked = size_t{1} << 30;

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool unchanged(const struct stat& a, const struct stat& b) {
    return sameFile(a, b) && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

std::string directoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file as it is on disk now is still what the walk read.
bool stillAsRead(const Snapshot& s, std::string& error) {
    struct stat now {};
    std::string data;
    posix::WholeFile got = posix::readRegularFile(s.target.c_str(), s.data.size(), data, &now);
    if (got == posix::WholeFile::cannotOpen) error = std::strerror(errno);
    return got == posix::WholeFile::read && unchanged(now, s.st) && data == s.data;
}

// Owner and group of the original; where the group cannot be kept, the
// group gets no more than everybody else, so no one new gains access.
void keepOwnership(int fd, const struct stat& st) {
    mode_t mode = st.st_mode & 07777;
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
        if (::fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0)
            mode = (mode & ~mode_t{S_IRWXG | S_ISGID}) | ((mode & S_IRWXO) << 3);
        mode &= ~mode_t{S_ISUID};
    }
    ::fchmod(fd, mode);
}

bool syncedWrite(int fd, const std::string& content) {
    return posix::writeAll(fd, content.data(), content.size()) && ::fsync(fd) == 0;
}

// For a file with several names (or in a folder we may not create files
// in): the same inode gets the new bytes. Room is taken first, so a full
// disk stops us before anything is overwritten; should a write fail all
// the same, the old bytes are put back.
WriteResult writeInPlace(const Snapshot& s, const std::string& content, std::string& error) {
    int fd = ::open(s.target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = s.name + ": " + std::strerror(errno);
        return WriteResult::Failed;
    }
    struct stat now {};
    if (::fstat(fd, &now) != 0 || !sameFile(now, s.st)) {
        ::close(fd);
        return WriteResult::ChangedOnDisk;
    }
    if (content.size() > s.data.size()) {
        int rc = ::posix_fallocate(fd, 0, static_cast<off_t>(content.size()));
        if (rc != 0 && rc != EOPNOTSUPP && rc != EINVAL) {
            error = s.name + ": " + std::strerror(rc);
            ::close(fd);
            return WriteResult::Failed;
        }
    }
    bool ok = ::lseek(fd, 0, SEEK_SET) == 0 && posix::writeAll(fd, content.data(), content.size()) &&
              ::ftruncate(fd, static_cast<off_t>(content.size())) == 0 && ::fsync(fd) == 0;
    if (!ok) {
        int saved = errno;
        if (::lseek(fd, 0, SEEK_SET) == 0 && posix::writeAll(fd, s.data.data(), s.data.size()))
            (void)!::ftruncate(fd, static_cast<off_t>(s.data.size()));
        ::fsync(fd);
        error = s.name + ": " + std::strerror(saved);
        ::close(fd);
        return WriteResult::Failed;
    }
    if (::close(fd) != 0) {
        error = s.name + ": " + std::strerror(errno);
        return WriteResult::Failed;
    }
    return WriteResult::Written;
}

}  // namespace

bool isEditableFile(const std::string& name, std::string& error) {
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? "is a directory" : "not a regular file";
        return false;
    }
    return true;
}

ReadResult readSnapshot(const std::string& name, Snapshot& s, std::string& error) {
    s.name = name;
    char real[PATH_MAX];
    if (!::realpath(name.c_str(), real)) {
        error = std::strerror(errno);
        return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    }
    // A name that is no link is written under its own name (realpath would
    // only spell it differently); a link is written through to its target.
    struct stat link {};
    s.target = ::lstat(name.c_str(), &link) == 0 && S_ISLNK(link.st_mode) ? std::string(real) : name;
    posix::WholeFile got = posix::readRegularFile(s.target.c_str(), largestWalked, s.data, &s.st);
    int saved = errno;
    switch (got) {
    case posix::WholeFile::cannotOpen:
        error = std::strerror(saved);
        return saved == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    case posix::WholeFile::notRegular: error = "not a regular file"; return ReadResult::NotRegular;
    case posix::WholeFile::tooLarge: error = "too large"; return ReadResult::Failed;
    case posix::WholeFile::read:
    case posix::WholeFile::failed: break;
    }
    // No write bit counts even for root: the owner marked it read-only.
    if (::access(s.target.c_str(), W_OK) != 0 || (s.st.st_mode & 0222) == 0) {
        s.data.clear();
        error = "the file is read-only";
        return ReadResult::ReadOnly;
    }
    if (got == posix::WholeFile::failed) {
        error = std::strerror(saved);
        return ReadResult::Failed;
    }
    return ReadResult::Read;
}

WriteResult writeSnapshot(const Snapshot& s, const std::string& content, std::string& error) {
    std::string why;
    if (!stillAsRead(s, why)) return WriteResult::ChangedOnDisk;
    std::string folder = directoryOf(s.target);
    if (s.st.st_nlink > 1 || ::access(folder.c_str(), W_OK | X_OK) != 0)
        return writeInPlace(s, content, error);

    TempFile temp;
    int fd = temp.create(folder + "/." + baseOf(s.target) + ".tvrepl-XXXXXX", 0);
    if (fd < 0) return writeInPlace(s, content, error);
    keepOwnership(fd, s.st);
    bool ok = syncedWrite(fd, content);
    int saved = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        error = s.name + ": " + std::strerror(saved);
        return WriteResult::Failed;
    }
    // Last look before the swap: an editor or a build may have written it
    // while the user was answering.
    if (!stillAsRead(s, why)) return WriteResult::ChangedOnDisk;
    if (::rename(temp.path.c_str(), s.target.c_str()) != 0) {
        error = s.name + ": " + std::strerror(errno);
        return WriteResult::Failed;
    }
    temp.release();
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return WriteResult::Written;
}

}  // namespace q
