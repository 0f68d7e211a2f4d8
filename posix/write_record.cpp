/*
 * Keeps a small synced file for each copy made while a user's file is written, and reads such
 * files back to clear up after processes that died. begin picks or makes a folder and creates the
 * record there, rename and mark update that open file, and end or leave closes it. fd_ tells
 * whether a record is open, so begin must succeed before rename or mark. tidyAfterDeadRuns later
 * walks the same candidate folders.
 */
#include "posix/write_record.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "posix/files.h"
#include "posix/process.h"
#include "posix/record_format.h"
#include "posix/temp_folder.h"

namespace posix {

namespace {

// Makes `path` (0700) unless it is there; then it must be a folder of ours,
// not a symbolic link, and is made private again if it is not.
bool ownFolder(const std::string& path, std::string& error) {
    // EEXIST is also what a symbolic link or a plain file gives, so the lstat below decides.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        error = path + ": not a folder of this user's own";
        return false;
    }
    // The mask takes in the set-id and sticky bits, so 02700 leads to the chmod just as 0755 does.
    if ((st.st_mode & 07777) != 0700 && ::chmod(path.c_str(), 0700) != 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Every component under `home` that is missing is made (0700, as the
// base directory rules ask); the last must be our own folder.
bool makeBelow(const std::string& home, const std::string& rest, std::string& error) {
    // With home "/home/u" and rest ".local/state/tvrepl", the first two folders are made or
    // accepted as they stand, and only the last goes through ownFolder. Doubled slashes give empty
    // parts, which are skipped. rest must end in a name, because success is returned only for a
    // part that reaches its end.
    std::string path = home;
    size_t start = 0;
    while (start < rest.size()) {
        size_t slash = rest.find('/', start);
        if (slash == std::string::npos) slash = rest.size();
        if (slash > start) {
            path += "/" + rest.substr(start, slash - start);
            if (slash == rest.size()) return ownFolder(path, error);
            if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
                error = path + ": " + std::strerror(errno);
                return false;
            }
        }
        start = slash + 1;
    }
    return false;
}

// Where records may be, best first.
std::vector<std::string> candidates() {
    std::vector<std::string> found;
    const char* state = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    // A relative or empty XDG_STATE_HOME counts as unset.
    if (state && *state == '/')
        found.push_back(std::string(state) + "/tvrepl");
    else if (home && *home == '/')
        found.push_back(std::string(home) + "/.local/state/tvrepl");
    found.push_back("/var/tmp/tvrepl-" + std::to_string(::geteuid()));
    return found;
}

bool makeCandidate(const std::string& path, std::string& error) {
    const char* state = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    // This builds the same text as candidates does, so the two must change together. The leading
    // slash is cut because makeBelow puts one before each part: "s/tvrepl" gives "/s", then
    // "/s/tvrepl".
    if (state && *state == '/' && path == std::string(state) + "/tvrepl")
        return makeBelow("", path.substr(1), error);
    if (home && *home == '/' && path == std::string(home) + "/.local/state/tvrepl") {
        // No home, no folder in it: that is the fallback's case.
        struct stat st {};
        if (::stat(home, &st) != 0 || !S_ISDIR(st.st_mode)) {
            error = std::string(home) + ": " + std::strerror(errno ? errno : ENOTDIR);
            return false;
        }
        return makeBelow(home, ".local/state/tvrepl", error);
    }
    return ownFolder(path, error);
}

bool randomLetters(char* out, size_t count) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[16];
    if (count > sizeof bytes || ::getrandom(bytes, count, 0) != static_cast<ssize_t>(count)) return false;
    // sizeof counts the closing zero byte, so the remainder is taken by 62: byte 61 gives '9' and
    // byte 62 starts again at 'a'.
    for (size_t i = 0; i < count; ++i) out[i] = letters[bytes[i] % (sizeof letters - 1)];
    return true;
}

// A copy that is ours to remove: still a plain file of ours with one name.
bool removable(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
           st.st_nlink == 1;
}

void tidyFolder(const std::string& folder, std::vector<std::string>& reports) {
    // No link is followed: /var/tmp is everybody's to plant one in.
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    struct stat st {};
    if (::fstat(::dirfd(dir), &st) != 0 || st.st_uid != ::geteuid()) {
        ::closedir(dir);
        return;
    }
    // Names are gathered first, because unlinking while readdir is still going could change what
    // it returns.
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir))
        if (std::strncmp(e->d_name, record::prefix, std::strlen(record::prefix)) == 0)
            names.push_back(e->d_name);
    ::closedir(dir);
    for (const std::string& name : names) {
        std::string path = folder + "/" + name;
        struct stat rs {};
        if (::lstat(path.c_str(), &rs) != 0 || !S_ISREG(rs.st_mode) || rs.st_uid != ::geteuid()) continue;
        std::string data;
        record::Fields p;
        if (readRegularFile(path.c_str(), record::largest, data) != WholeFile::read ||
            !record::parse(data, p) || p.copy[0] != '/')
            continue;
        if (!processGone(p.pid, p.start)) continue;
        struct stat cs {};
        bool copyThere = ::lstat(p.copy.c_str(), &cs) == 0;
        // Old content that still exists is kept with its record, so the next run reports it again.
        // Once the user has removed the copy, copyThere is false and the code falls through to
        // unlink the record.
        if (p.kind == static_cast<char>(WriteRecord::Copy::oldContent) && copyThere) {
            reports.push_back(record::stoppedWrite(p));
            continue;
        }
        if (copyThere && removable(p.copy)) {
            ::unlink(p.copy.c_str());
            // The copy's removal is synced before the record is unlinked; the other way round, a
            // power loss could bring back a copy that no record names.
            syncFolder(folderOf(p.copy));
        } else if (copyThere) {
            continue;  // no longer the copy we made: left alone, and the record too
        }
        ::unlink(path.c_str());
    }
}

}  // namespace

std::string stateFolder(std::string& error) {
    std::string first;
    for (const std::string& c : candidates()) {
        std::string why;
        if (makeCandidate(c, why)) return c;
        // The reason handed back is the one for the best place, not the fallback's.
        if (first.empty()) first = why;
    }
    error = first;
    return {};
}

std::string besideName(const std::string& folder) {
    char letters[6];
    if (!randomLetters(letters, sizeof letters)) return {};
    return (folder == "/" ? "" : folder) + "/.tvrepl-" + std::string(letters, sizeof letters);
}

bool WriteRecord::begin(Copy kind, const std::string& copy, const std::string& target, std::string& error) {
    end();
    std::string folder = stateFolder(error);
    if (folder.empty()) return false;
    std::string pattern = folder + "/" + record::prefix + "XXXXXX";
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        error = pattern + ": " + std::strerror(errno);
        return false;
    }
    fd_ = fd;
    path_ = pattern;
    kind_ = kind;
    copy_ = copy;
    target_ = target;
    // The members are set by now because write formats them and end needs fd_ and path_ to remove
    // a half-made record. Syncing the folder makes the new name last through a power loss, not
    // just the bytes.
    if (!write(error) || !syncFolder(folder)) {
        if (error.empty()) error = folder + ": " + std::strerror(errno);
        end();
        return false;
    }
    return true;
}

bool WriteRecord::rename(const std::string& copy, std::string& error) {
    copy_ = copy;
    return write(error);
}

// kind_ changes too, so that a later rename writes the new kind. write is not used here because it
// empties the file first, and a stop at that moment would lose the record.
bool WriteRecord::mark(Copy kind, std::string& error) {
    kind_ = kind;
    // The kind is the first byte: one byte written over one byte.
    char byte = static_cast<char>(kind);
    if (::pwrite(fd_, &byte, 1, 0) != 1 || ::fdatasync(fd_) != 0) {
        error = path_ + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool WriteRecord::write(std::string& error) {
    const std::string data =
        record::format({static_cast<char>(kind_), ::getpid(), processStartTime(::getpid()), copy_, target_});
    // Truncating first keeps the tail of a longer earlier text from staying behind a shorter one.
    if (::ftruncate(fd_, 0) != 0 ||
        ::pwrite(fd_, data.data(), data.size(), 0) != static_cast<ssize_t>(data.size()) ||
        ::fsync(fd_) != 0) {
        error = path_ + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void WriteRecord::leave() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    path_.clear();
}

// A second call does nothing, so the destructor may follow an explicit end or leave. path_ is
// cleared last because unlink and folderOf read it.
void WriteRecord::end() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    ::unlink(path_.c_str());
    syncFolder(folderOf(path_));
    path_.clear();
}

std::vector<std::string> tidyAfterDeadRuns() {
    std::vector<std::string> reports;
    // Both places are searched, not just the first usable one: an earlier run may have had to use
    // the fallback.
    for (const std::string& c : candidates()) tidyFolder(c, reports);
    static const char* const prefixes[] = {"tvrepl", "tvseek", nullptr};
    removeFoldersOfDeadRuns(prefixes);
    return reports;
}

}  // namespace posix
