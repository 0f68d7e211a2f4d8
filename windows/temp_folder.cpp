// posix/temp_folder.h on Windows. The private folder is made under the
// user's temporary folder (TEMP, as GetTempPathW finds it) with a protected
// DACL that grants this user alone, inherited by each file made in it;
// CreateDirectoryW fails where the name is taken, so no folder planted in
// advance is ever used. Its files are made by fileCreateNew / openNewFile
// (CREATE_NEW, never through a reparse point). Paths are kept in UTF-16 too,
// so the removal needs no allocation when the console control handler's
// thread runs it.
#include "posix/temp_folder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "posix/process.h"
#include "windows/file_identity.h"
#include "windows/system.h"
#include "windows/wide.h"

namespace posix {

namespace {

constexpr int maxNames = 16;
constexpr size_t maxPath = 4096;  // bytes of a narrowed path

char folder[maxPath];
wchar_t wideFolder[maxPath];
char paths[maxNames][maxPath];
wchar_t widePaths[maxNames][maxPath];
volatile LONG folderMade = 0;
volatile LONG pathCount = 0;

bool copyWide(const std::wstring& from, wchar_t* to) {
    if (from.size() >= maxPath) return false;
    std::memcpy(to, from.c_str(), (from.size() + 1) * sizeof(wchar_t));
    return true;
}

// The system's temporary folder, narrowed, without its closing backslash.
std::string systemTemp() {
    wchar_t buffer[MAX_PATH + 2];
    DWORD n = GetTempPathW(MAX_PATH + 2, buffer);
    if (n == 0 || n > MAX_PATH + 1) return {};
    return windows::narrow(std::wstring_view(buffer, n));
}

bool makeFolder(const char* base, const char* prefix) {
    // The name says whose run it is (pid and start time), so that a later
    // run can tell the folder of a run that was killed from a live one's.
    pid_t pid = static_cast<pid_t>(GetCurrentProcessId());
    unsigned long long start = processStartTime(pid);
    windows::PrivateSecurity security;
    if (!security.attributes()) {
        errno = EACCES;
        return false;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        char letters[6];
        if (!windows::randomLetters(letters, sizeof letters)) {
            errno = EIO;
            return false;
        }
        char name[256];
        std::snprintf(name, sizeof name, "%s-%ld-%llu-%.6s", prefix, static_cast<long>(pid), start, letters);
        std::string path = windows::joinPath(base, name);
        std::wstring wide = windows::widen(path);
        if (path.size() >= maxPath || wide.size() >= maxPath) {
            errno = ENAMETOOLONG;
            return false;
        }
        if (CreateDirectoryW(wide.c_str(), security.attributes())) {
            std::memcpy(folder, path.c_str(), path.size() + 1);
            copyWide(wide, wideFolder);
            folderMade = 1;
            return true;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            windows::setErrnoFromLastError();
            return false;
        }
    }
    errno = EEXIST;
    return false;
}

}  // namespace

bool tempBase(const char* tmpdir, char* out, unsigned long outSize) {
    std::string base;
    if (tmpdir == nullptr || *tmpdir == 0) {
        base = systemTemp();
    } else {
        // Relative: made absolute against the current folder.
        std::wstring wide = windows::widen(tmpdir);
        DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
        std::wstring full(n, L'\0');
        if (n == 0 || GetFullPathNameW(wide.c_str(), n, full.data(), nullptr) >= n) {
            errno = EINVAL;
            return false;
        }
        full.resize(n - 1);
        base = windows::narrow(full);
    }
    if (base.empty()) {
        errno = ENOENT;
        return false;
    }
    // No closing separator, except in a drive's top folder (C:\).
    while (base.size() > 3 && windows::isSeparator(base.back())) base.pop_back();
    if (base.size() + 1 > outSize) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(out, base.c_str(), base.size() + 1);
    return true;
}

// TMPDIR means nothing on Windows: the base is the system's temporary
// folder, and the POSIX default fallback ("/tmp") none; another absolute
// fallback is tried as on POSIX.
const char* tempFilePath(const char* prefix, const char* name, const char* fallbackBase) {
    if (!folderMade) {
        char base[maxPath] = "";
        bool made = tempBase(nullptr, base, sizeof base) && makeFolder(base, prefix);
        if (!made) {
            int saved = errno;
            made = fallbackBase && windows::isAbsolutePath(fallbackBase) &&
                   std::strcmp(base, fallbackBase) != 0 && makeFolder(fallbackBase, prefix);
            if (!made) {
                errno = saved;
                return nullptr;
            }
        }
    }
    for (int i = 0; i < pathCount; ++i) {
        const char* slash = std::strrchr(paths[i], '\\');
        if (std::strcmp(slash + 1, name) == 0) return paths[i];
    }
    if (pathCount == maxNames || std::strpbrk(name, "\\/:") != nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    std::string path = windows::joinPath(folder, name);
    std::wstring wide = windows::widen(path);
    if (path.size() >= maxPath || wide.size() >= maxPath) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    std::memcpy(paths[pathCount], path.c_str(), path.size() + 1);
    copyWide(wide, widePaths[pathCount]);
    pathCount = pathCount + 1;
    return paths[pathCount - 1];
}

const char* tempFolder() { return folderMade ? folder : nullptr; }

bool isTempFile(const char* path) {
    if (!folderMade || path == nullptr) return false;
    windows::FileIdentity file;
    if (!windows::fileIdentity(path, file)) return false;
    for (int i = 0; i < pathCount; ++i) {
        windows::FileIdentity own;
        if (windows::fileIdentity(paths[i], own, false) && own == file) return true;
    }
    return false;
}

void removeTempFolder() {
    if (!folderMade) return;
    int saved = errno;
    for (int i = 0; i < pathCount; ++i) DeleteFileW(widePaths[i]);
    RemoveDirectoryW(wideFolder);
    pathCount = 0;
    folderMade = 0;
    errno = saved;
}

namespace {

// "<prefix>-<pid>-<start>-XXXXXX" in the first `length` bytes of `name`.
bool runOfName(const std::string& name, size_t length, pid_t& pid, unsigned long long& start) {
    if (length < 12 || name[length - 7] != '-') return false;
    size_t end = length - 7;
    size_t numbers[2];
    for (int i = 1; i >= 0; --i) {
        size_t p = end;
        while (p > 0 && name[p - 1] >= '0' && name[p - 1] <= '9') --p;
        if (p == end || p == 0 || name[p - 1] != '-') return false;
        numbers[i] = p;
        end = p - 1;
    }
    pid = static_cast<pid_t>(std::strtol(name.c_str() + numbers[0], nullptr, 10));
    start = std::strtoull(name.c_str() + numbers[1], nullptr, 10);
    return pid > 0 && start > 0;
}

const char* const scriptSuffixes[] = {".vim", ".el"};

size_t scriptSuffix(const std::string& name) {
    for (const char* suffix : scriptSuffixes) {
        size_t n = std::strlen(suffix);
        if (name.size() > n && name.compare(name.size() - n, n, suffix) == 0) return n;
    }
    return 0;
}

// Opened as itself (a reparse point not followed), for its owner and DACL.
windows::Handle openEntry(const std::string& path, bool folderToo) {
    return windows::Handle(
        CreateFileW(windows::widen(path).c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT | (folderToo ? FILE_FLAG_BACKUP_SEMANTICS : 0), nullptr));
}

bool plainEntry(HANDLE h, bool wantFolder, DWORD* links = nullptr) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return false;
    if (links) *links = info.nNumberOfLinks;
    return ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) == wantFolder;
}

// Empties and removes a run's private folder: ours, private, holding files
// only (no link or junction is followed).
void removeDeadFolder(const std::string& path) {
    {
        windows::Handle h = openEntry(path, true);
        if (!h || !plainEntry(h.get(), true) || !windows::ownedByCurrentUser(h.get()) ||
            !windows::privateToCurrentUser(h.get()))
            return;
    }
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW(windows::widen(windows::joinPath(path, "*")).c_str(), &entry);
    bool filesOnly = true;
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..") continue;
            if (entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) {
                filesOnly = false;
                continue;
            }
            DeleteFileW(windows::widen(windows::joinPath(path, windows::narrow(name))).c_str());
        } while (FindNextFileW(find, &entry));
        FindClose(find);
    }
    if (filesOnly) RemoveDirectoryW(windows::widen(path).c_str());
}

// A script file of ours, private, with one name.
void removeDeadFile(const std::string& path) {
    DWORD links = 0;
    {
        windows::Handle h = openEntry(path, false);
        if (!h || !plainEntry(h.get(), false, &links) || links != 1 ||
            !windows::ownedByCurrentUser(h.get()) || !windows::privateToCurrentUser(h.get()))
            return;
    }
    DeleteFileW(windows::widen(path).c_str());
}

}  // namespace

void removeFoldersOfDeadRuns(const char* const* prefixes, const char* fallbackBase) {
    char bases[2][maxPath] = {"", ""};
    tempBase(nullptr, bases[0], sizeof bases[0]);
    if (fallbackBase && windows::isAbsolutePath(fallbackBase))
        std::snprintf(bases[1], sizeof bases[1], "%s", fallbackBase);
    for (int b = 0; b < 2; ++b) {
        if (!*bases[b] || (b == 1 && _stricmp(bases[0], bases[1]) == 0)) continue;
        WIN32_FIND_DATAW entry;
        HANDLE find = FindFirstFileW(windows::widen(windows::joinPath(bases[b], "*")).c_str(), &entry);
        if (find == INVALID_HANDLE_VALUE) continue;
        std::vector<std::string> names;
        do {
            names.push_back(windows::narrow(entry.cFileName));
        } while (FindNextFileW(find, &entry));
        FindClose(find);
        for (const std::string& name : names) {
            bool ours = false;
            for (const char* const* p = prefixes; *p; ++p)
                ours = ours || name.compare(0, std::strlen(*p), *p) == 0;
            pid_t pid;
            unsigned long long start;
            size_t suffix = scriptSuffix(name);
            if (!ours || !runOfName(name, name.size() - suffix, pid, start)) continue;
            std::string path = windows::joinPath(bases[b], name);
            if (folderMade && _stricmp(folder, path.c_str()) == 0) continue;
            if (!processGone(pid, start)) continue;
            if (suffix > 0)
                removeDeadFile(path);
            else
                removeDeadFolder(path);
        }
    }
}

}  // namespace posix
