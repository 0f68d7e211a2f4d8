#include "safe_write.h"

#include <acl/libacl.h>
#include <attr/libattr.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/acl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "in_place.h"
#include "posix/fd.h"
#include "posix/files.h"
#include "posix/write_record.h"
#include "system.h"
#include "temp_files.h"

namespace q {

namespace {

using posix::Fd;
using posix::syncFolder;
using posix::WriteRecord;

bool unchanged(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mode == b.st_mode && a.st_uid == b.st_uid &&
           a.st_gid == b.st_gid && a.st_nlink == b.st_nlink && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

int openExisting(const std::string& path, int access) {
    return ::open(path.c_str(), access | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

// The open file is still the one the walk read, to the last byte.
bool sameAsRead(int fd, const Snapshot& s) {
    struct stat now {};
    if (::fstat(fd, &now) != 0 || !unchanged(now, s.st)) return false;
    std::vector<char> buf(1 << 16);
    size_t at = 0;
    for (;;) {
        ssize_t n = ::pread(fd, buf.data(), buf.size(), static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return at == s.data.size();
        if (static_cast<size_t>(n) > s.data.size() - at ||
            std::memcmp(buf.data(), s.data.data() + at, static_cast<size_t>(n)) != 0)
            return false;
        at += static_cast<size_t>(n);
    }
}

bool nameStillAsRead(const Snapshot& s) {
    Fd fd(openExisting(s.target, O_RDONLY));
    return fd.get() >= 0 && sameAsRead(fd.get(), s);
}

// The holes of a file, so that what is written where one was and stays
// zero can stay a hole.
class Holes {
public:
    Holes() = default;  // none: every block is written
    Holes(int fd, off_t size) {
        off_t at = 0;
        while (at < size) {
            off_t hole = ::lseek(fd, at, SEEK_HOLE);
            if (hole < 0 || hole >= size) break;
            off_t data = ::lseek(fd, hole, SEEK_DATA);
            if (data < 0) data = size;  // ENXIO: a hole to the end
            ranges_.emplace_back(hole, std::min(data, size));
            at = data;
        }
    }
    bool cover(off_t from, off_t to) const {
        for (const auto& [start, end] : ranges_)
            if (start <= from && to <= end) return true;
        return false;
    }

private:
    std::vector<std::pair<off_t, off_t>> ranges_;
};

constexpr size_t holeBlock = 4096;

// `content` from offset 0, then the file cut to its length; a block of
// zeros where the original had a hole is passed over, and so stays one.
bool writeKeepingHoles(int fd, const std::string& content, const Holes& holes) {
    size_t at = 0;
    while (at < content.size()) {
        size_t end = at;
        // A run of blocks to write, up to the next block that stays a hole.
        while (end < content.size()) {
            size_t length = std::min(holeBlock, content.size() - end);
            const char* block = content.data() + end;
            bool zero = std::all_of(block, block + length, [](char c) { return c == 0; });
            if (zero && holes.cover(static_cast<off_t>(end), static_cast<off_t>(end + length))) break;
            end += length;
        }
        if (end > at && (::lseek(fd, static_cast<off_t>(at), SEEK_SET) < 0 ||
                         !posix::writeAll(fd, content.data() + at, end - at)))
            return false;
        at = end;
        while (at < content.size()) {
            size_t length = std::min(holeBlock, content.size() - at);
            const char* block = content.data() + at;
            if (!std::all_of(block, block + length, [](char c) { return c == 0; }) ||
                !holes.cover(static_cast<off_t>(at), static_cast<off_t>(at + length)))
                break;
            at += length;
        }
    }
    return ::ftruncate(fd, static_cast<off_t>(content.size())) == 0;
}

// A file of ours made new under `name`, named in `record` before it
// exists; another name is tried when the first is taken.
int createRecorded(std::string& name, const std::string& folder, WriteRecord& record) {
    for (int tries = 0; tries < 16; ++tries) {
        int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            rememberTempFile(name);
            return fd;
        }
        if (errno != EEXIST) return -1;
        name = posix::besideName(folder);
        std::string ignored;
        if (name.empty() || (record.active() && !record.rename(name, ignored))) return -1;
    }
    errno = EEXIST;
    return -1;
}

// The file system's own flags of a file (chattr's: no-dump, no-CoW, ...),
// which a new file does not inherit: a new copy is the same file only when
// it got the same ones from its folder.
bool sameInodeFlags(int a, int b) {
    int fa = 0, fb = 0;
    bool ha = ::ioctl(a, FS_IOC_GETFLAGS, &fa) == 0;
    bool hb = ::ioctl(b, FS_IOC_GETFLAGS, &fb) == 0;
    return ha == hb && (!ha || (fa & FS_FL_USER_VISIBLE) == (fb & FS_FL_USER_VISIBLE));
}

// The new copy gets the owner, group, ACL, mode and extended attributes of
// the original (ACL before mode: the group bits of a file with an ACL are
// its mask, and a bare chmod would hand them to the whole group); false
// when any of them does not take.
bool keepEverything(int from, const std::string& fromName, int to, const std::string& toName,
                    const struct stat& st) {
    if (::fchown(to, st.st_uid, st.st_gid) != 0) return false;
    acl_t acl = ::acl_get_fd(from);
    if (acl) {
        bool extended = ::acl_equiv_mode(acl, nullptr) != 0;
        bool set = !extended || ::acl_set_fd(to, acl) == 0;
        ::acl_free(acl);
        if (!set) return false;
    } else if (errno != ENOTSUP && errno != ENOSYS) {
        return false;
    }
    if (::fchmod(to, st.st_mode & 07777) != 0) return false;
    // The ACLs are libacl's; libattr passes them over and copies the rest.
    if (::attr_copy_fd(fromName.c_str(), from, toName.c_str(), to, nullptr, nullptr) != 0) return false;
    struct stat made {};
    return ::fstat(to, &made) == 0 && made.st_uid == st.st_uid && made.st_gid == st.st_gid &&
           (made.st_mode & 07777) == (st.st_mode & 07777) && sameInodeFlags(from, to);
}

enum class Renamed { Written, ChangedOnDisk, Failed, CannotKeep };

Renamed writeByRename(const Snapshot& s, const std::string& content, const std::string& folder,
                      std::string& error) {
    Fd from(openExisting(s.target, O_RDONLY));
    if (from.get() < 0 || !sameAsRead(from.get(), s)) return Renamed::ChangedOnDisk;
    // The record is only for the next run's sake (a new copy left by a
    // kill is removed then); the old file is safe without it.
    WriteRecord record;
    std::string copy = posix::besideName(folder), ignored;
    if (copy.empty()) return Renamed::CannotKeep;
    record.begin(WriteRecord::Copy::replacement, copy, s.target, ignored);
    Fd out(createRecorded(copy, folder, record));
    if (out.get() < 0) return Renamed::CannotKeep;
    auto dropCopy = [&] {
        out.reset();
        removeTempFile(copy);
    };
    if (!keepEverything(from.get(), s.target, out.get(), copy, s.st)) {
        dropCopy();
        return Renamed::CannotKeep;
    }
    bool ok =
        writeKeepingHoles(out.get(), content, Holes(from.get(), s.st.st_size)) && ::fsync(out.get()) == 0;
    int saved = errno;
    if (::close(out.release()) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        dropCopy();
        error = s.name + ": " + std::strerror(saved);
        return Renamed::Failed;
    }
    // Last look before the swap: an editor or a build may have written it
    // while the user was answering.
    if (!nameStillAsRead(s)) {
        dropCopy();
        return Renamed::ChangedOnDisk;
    }
    if (::rename(copy.c_str(), s.target.c_str()) != 0) {
        error = s.name + ": " + std::strerror(errno);
        dropCopy();
        return Renamed::Failed;
    }
    forgetTempFile(copy);
    syncFolder(folder);
    return Renamed::Written;
}

// The same inode gets the new bytes (in_place.h), the copy of the old
// ones keeping its holes.
class PosixInPlace {
public:
    PosixInPlace(int fd, const Snapshot& s) : fd_(fd), s_(s), holes_(fd, s.st.st_size) {}
    bool unchangedSinceRead() { return sameAsRead(fd_, s_); }
    bool createCopy(std::string& name, const std::string& folder, WriteRecord& record) {
        out_ = Fd(createRecorded(name, folder, record));
        error_ = errno;
        return out_.get() >= 0;
    }
    bool fillCopy(const std::string& data) {
        bool ok = writeKeepingHoles(out_.get(), data, holes_) && ::fsync(out_.get()) == 0;
        error_ = errno;
        if (::close(out_.release()) != 0 && ok) {
            ok = false;
            error_ = errno;
        }
        return ok;
    }
    void closeCopy() { out_.reset(); }
    bool reserve(size_t size) {
        // Only past the old end: the holes stay.
        int rc = ::posix_fallocate(fd_, static_cast<off_t>(s_.data.size()),
                                   static_cast<off_t>(size - s_.data.size()));
        error_ = rc;
        return rc == 0 || rc == EOPNOTSUPP || rc == EINVAL;
    }
    bool rewrite(const std::string& content, bool keepHoles) {
        bool ok = writeKeepingHoles(fd_, content, keepHoles ? holes_ : Holes{}) && ::fsync(fd_) == 0;
        error_ = errno;
        return ok;
    }
    std::string failure() { return std::strerror(error_); }

private:
    int fd_;
    const Snapshot& s_;
    Holes holes_;
    Fd out_;
    int error_ = 0;
};

WriteResult writeInPlace(const Snapshot& s, const std::string& content, bool besideAllowed,
                         std::string& error) {
    Fd fd(openExisting(s.target, O_RDWR));
    if (fd.get() < 0) {
        error = s.name + ": " + std::strerror(errno);
        return WriteResult::Failed;
    }
    if (!sameAsRead(fd.get(), s)) return WriteResult::ChangedOnDisk;
    PosixInPlace file(fd.get(), s);
    return rewriteInPlace(s, content, besideAllowed, file, error);
}

}  // namespace

ReadResult checkEditable(const std::string& name, std::string& error) {
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) {
        error = std::strerror(errno);
        return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    }
    if (!S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? "is a directory" : "not a regular file";
        return ReadResult::NotRegular;
    }
    return ReadResult::Read;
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
    s.target =
        ::lstat(name.c_str(), &link) == 0 && S_ISLNK(link.st_mode) ? std::string(real) : absoluteName(name);
    posix::WholeFile got = posix::readRegularFile(s.target.c_str(), largestWalked, s.data, &s.st);
    int saved = errno;
    switch (got) {
    case posix::WholeFile::cannotOpen:
        error = std::strerror(saved);
        return saved == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    case posix::WholeFile::notRegular: error = "not a regular file"; return ReadResult::NotRegular;
    case posix::WholeFile::tooLarge:
        s.data.clear();
        error = "over 1 GiB, more than q.exe reads into memory";
        return ReadResult::TooLarge;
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
    if (!nameStillAsRead(s)) return WriteResult::ChangedOnDisk;
    std::string folder = posix::folderOf(s.target);
    bool folderWritable = ::access(folder.c_str(), W_OK | X_OK) == 0;
    uid_t me = ::geteuid();
    // A new copy can be the same file only when it has no other name and
    // we may give it the file's owner.
    if (s.st.st_nlink == 1 && folderWritable && (me == 0 || me == s.st.st_uid)) {
        switch (writeByRename(s, content, folder, error)) {
        case Renamed::Written: return WriteResult::Written;
        case Renamed::ChangedOnDisk: return WriteResult::ChangedOnDisk;
        case Renamed::Failed: return WriteResult::Failed;
        case Renamed::CannotKeep: break;
        }
    }
    return writeInPlace(s, content, folderWritable, error);
}

}  // namespace q
