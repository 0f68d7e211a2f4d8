#include "posix/temp_folder.h"

#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "posix/process.h"

namespace posix {

namespace {

// The run's own files (list, errors, count, macro source and compiled
// macro, the compiler's messages, ...), with room to spare.
constexpr int maxNames = 16;

char folder[PATH_MAX];
char paths[maxNames][PATH_MAX];
// Read by a signal handler: a path counts only once it is whole.
volatile sig_atomic_t folderMade = 0;
volatile sig_atomic_t pathCount = 0;

}  // namespace

bool tempBase(const char* tmpdir, char* out, unsigned long outSize) {
    if (tmpdir == nullptr || *tmpdir == 0) tmpdir = "/tmp";
    int length;
    if (*tmpdir == '/') {
        length = std::snprintf(out, outSize, "%s", tmpdir);
    } else {
        char here[PATH_MAX];
        if (getcwd(here, sizeof here) == nullptr) return false;
        length = std::snprintf(out, outSize, "%s/%s", here, tmpdir);
    }
    if (length < 0 || static_cast<unsigned long>(length) >= outSize) {
        errno = ENAMETOOLONG;
        return false;
    }
    // No trailing slashes: the folder's own name follows one.
    while (length > 1 && out[length - 1] == '/') out[--length] = 0;
    return true;
}

namespace {

bool makeFolder(const char* base, const char* prefix) {
    char pattern[PATH_MAX];
    // The name says whose run it is (pid and start time), so that a later
    // run can tell the folder of a run that was killed from a live one's.
    pid_t pid = getpid();
    int length = std::snprintf(pattern, sizeof pattern, "%s%s%s-%ld-%llu-XXXXXX", base, base[1] == 0 ? "" : "/",
                               prefix, static_cast<long>(pid), processStartTime(pid));
    if (length < 0 || static_cast<size_t>(length) >= sizeof pattern) {
        errno = ENAMETOOLONG;
        return false;
    }
    if (mkdtemp(pattern) == nullptr) return false;
    // mkdtemp's 0700 passes through the umask: a umask of 0222 would
    // leave a folder we cannot create our files in.
    if (chmod(pattern, 0700) != 0) {
        int saved = errno;
        rmdir(pattern);
        errno = saved;
        return false;
    }
    std::memcpy(folder, pattern, static_cast<size_t>(length) + 1);
    folderMade = 1;
    return true;
}

}  // namespace

const char* tempFilePath(const char* prefix, const char* name, const char* fallbackBase) {
    if (!folderMade) {
        // A TMPDIR that is gone or not ours to write in need not stop the
        // run: the system's own folder is tried before giving up.
        char base[PATH_MAX] = "";
        bool made = tempBase(std::getenv("TMPDIR"), base, sizeof base) && makeFolder(base, prefix);
        if (!made) {
            int saved = errno;
            made = std::strcmp(base, fallbackBase) != 0 && makeFolder(fallbackBase, prefix);
            if (!made) {
                errno = saved;
                return nullptr;
            }
        }
    }
    for (int i = 0; i < pathCount; ++i) {
        const char* slash = std::strrchr(paths[i], '/');
        if (std::strcmp(slash + 1, name) == 0) return paths[i];
    }
    if (pathCount == maxNames || std::strchr(name, '/') != nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    char* path = paths[pathCount];
    int length = std::snprintf(path, PATH_MAX, "%s/%s", folder, name);
    if (length < 0 || length >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    pathCount = pathCount + 1;
    return path;
}

const char* tempFolder() { return folderMade ? folder : nullptr; }

bool isTempFile(const char* path) {
    if (!folderMade || path == nullptr) return false;
    struct stat file;
    if (stat(path, &file) != 0) return false;
    for (int i = 0; i < pathCount; ++i) {
        struct stat own;
        if (lstat(paths[i], &own) == 0 && own.st_dev == file.st_dev && own.st_ino == file.st_ino) return true;
    }
    return false;
}

void removeTempFolder() {
    if (!folderMade) return;
    int saved = errno;
    for (int i = 0; i < pathCount; ++i) unlink(paths[i]);
    rmdir(folder);
    pathCount = 0;
    folderMade = 0;
    errno = saved;
}

namespace {

// "<prefix>-<pid>-<start>-XXXXXX" in the first `length` bytes of `name`:
// the pid and the start time, or false.
bool runOfName(const char* name, size_t length, pid_t& pid, unsigned long long& start) {
    if (length < 12 || name[length - 7] != '-') return false;
    // Back from the random part over two numbers, each after a '-'.
    const char* end = name + length - 7;
    const char* numbers[2];
    for (int i = 1; i >= 0; --i) {
        const char* p = end;
        while (p > name && p[-1] >= '0' && p[-1] <= '9') --p;
        if (p == end || p == name || p[-1] != '-') return false;
        numbers[i] = p;
        end = p - 1;
    }
    pid = static_cast<pid_t>(std::strtol(numbers[0], nullptr, 10));
    start = std::strtoull(numbers[1], nullptr, 10);
    return pid > 0 && start > 0;
}

// Empties and removes the folder `name` in `base` when it is plainly a
// run's private folder: ours, 0700, holding files only.
void removeDeadFolder(int base, const char* name) {
    int fd = openat(base, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 07777) != 0700) {
        close(fd);
        return;
    }
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return;
    }
    bool filesOnly = true;
    while (dirent* e = readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        struct stat entry;
        if (fstatat(fd, e->d_name, &entry, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(entry.st_mode)) {
            filesOnly = false;
            continue;
        }
        unlinkat(fd, e->d_name, 0);
    }
    closedir(dir);
    if (filesOnly) unlinkat(base, name, AT_REMOVEDIR);
}

// The editor script of a q.exe run: "<prefix>-<pid>-<start>-XXXXXX" and
// one of these.
const char* const scriptSuffixes[] = {".vim", ".el"};

size_t scriptSuffix(const char* name) {
    size_t length = std::strlen(name);
    for (const char* suffix : scriptSuffixes) {
        size_t n = std::strlen(suffix);
        if (length > n && std::strcmp(name + length - n, suffix) == 0) return n;
    }
    return 0;
}

// A script file of ours, made private by mkstemps and with one name.
void removeDeadFile(int base, const char* name) {
    struct stat st;
    if (fstatat(base, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
        st.st_nlink == 1 && (st.st_mode & 077) == 0)
        unlinkat(base, name, 0);
}

}  // namespace

void removeFoldersOfDeadRuns(const char* const* prefixes, const char* fallbackBase) {
    char bases[2][PATH_MAX] = {"", ""};
    tempBase(std::getenv("TMPDIR"), bases[0], sizeof bases[0]);
    std::snprintf(bases[1], sizeof bases[1], "%s", fallbackBase);
    for (int b = 0; b < 2; ++b) {
        if (!*bases[b] || (b == 1 && std::strcmp(bases[0], bases[1]) == 0)) continue;
        DIR* dir = opendir(bases[b]);
        if (!dir) continue;
        int base = dirfd(dir);
        while (dirent* e = readdir(dir)) {
            bool ours = false;
            for (const char* const* p = prefixes; *p; ++p)
                ours = ours || std::strncmp(e->d_name, *p, std::strlen(*p)) == 0;
            pid_t pid;
            unsigned long long start;
            size_t suffix = scriptSuffix(e->d_name);
            if (!ours || !runOfName(e->d_name, std::strlen(e->d_name) - suffix, pid, start)) continue;
            // Our own folder is never one of them: this run is alive.
            if (folderMade && std::strcmp(std::strrchr(folder, '/') + 1, e->d_name) == 0) continue;
            if (!processGone(pid, start)) continue;
            if (suffix > 0)
                removeDeadFile(base, e->d_name);
            else
                removeDeadFolder(base, e->d_name);
        }
        closedir(dir);
    }
}

}  // namespace posix
