#include "posix/temp_folder.h"

#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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
    int length =
        std::snprintf(pattern, sizeof pattern, "%s%s%s-XXXXXX", base, base[1] == 0 ? "" : "/", prefix);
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

}  // namespace posix
