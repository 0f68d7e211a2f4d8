// posix/files.h on Windows. Handles are C runtime descriptors over handles
// from CreateFileW (names widened, never through the ANSI calls), opened
// with every sharing mode, so a file being searched or edited elsewhere
// can still be read, and a name can be removed while it is open.
#include "posix/files.h"

#include <fcntl.h>
#include <io.h>

#include <cerrno>

#include "posix/byte_files.h"
#include "windows/system.h"
#include "windows/wide.h"

namespace posix {

namespace {

constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A descriptor for a handle CreateFileW opened, or -1 (errno set).
int descriptorFor(HANDLE h, int crtFlags) {
    if (h == INVALID_HANDLE_VALUE) {
        windows::setErrnoFromLastError();
        return -1;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), crtFlags | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) {
        CloseHandle(h);
        errno = EMFILE;
    }
    return fd;
}

HANDLE openName(const char* name, DWORD access, DWORD disposition, DWORD flags = FILE_ATTRIBUTE_NORMAL,
                SECURITY_ATTRIBUTES* security = nullptr) {
    return CreateFileW(windows::widen(name).c_str(), access, shareAll, security, disposition, flags, nullptr);
}

// A file on a disk, not a folder, a device (CON, NUL, a port) or a pipe.
bool isDiskFile(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info;
    return GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
           !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

int fileOpen(const char* name) {
    if (!name) return -1;
    return trackHandle(descriptorFor(openName(name, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING), 0));
}

int fileCreate(const char* name) {
    if (!name) return -1;
    // Emptied in place, as O_TRUNC does: an existing file keeps its
    // attributes, ACL and streams, which CREATE_ALWAYS would not all keep.
    HANDLE h = openName(name, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
    if (h != INVALID_HANDLE_VALUE && !SetEndOfFile(h)) {
        windows::setErrnoFromLastError();
        CloseHandle(h);
        return -1;
    }
    return trackHandle(descriptorFor(h, 0));
}

int fileOpenRead(const char* name) {
    if (!name) return -1;
    // As O_NOFOLLOW: a link or junction at the name itself is refused, and
    // so is anything but a file on a disk (reading CON would wait for keys).
    HANDLE h = openName(name, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
    if (h == INVALID_HANDLE_VALUE) return descriptorFor(h, 0);
    BY_HANDLE_FILE_INFORMATION info;
    if (!isDiskFile(h) || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        CloseHandle(h);
        errno = ELOOP;
        return -1;
    }
    return trackHandle(descriptorFor(h, _O_RDONLY));
}

int openNewFile(const char* name, int access) {
    if (!name) return -1;
    // CREATE_NEW fails on any name that is there, a link or junction too;
    // FILE_FLAG_OPEN_REPARSE_POINT keeps even that from being followed. The
    // DACL grants this user alone, as 0600 does.
    windows::PrivateSecurity security;
    if (!security.attributes()) {
        errno = EACCES;
        return -1;
    }
    DWORD rights = GENERIC_WRITE | ((access & O_ACCMODE) == O_RDWR ? GENERIC_READ : 0);
    HANDLE h = openName(name, rights, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                        security.attributes());
    return descriptorFor(h, (access & O_ACCMODE) == O_RDWR ? _O_RDWR : _O_WRONLY);
}

int fileCreateNew(const char* name) { return trackHandle(openNewFile(name, O_RDWR)); }

FileKind fileKind(const char* name) {
    if (!name) return FileKind::none;
    windows::Handle h(openName(name, FILE_READ_ATTRIBUTES, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT));
    if (!h) {
        DWORD error = GetLastError();
        // There but not ours to look at (in use by the system, denied):
        // something, not a file we can use.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME)
            return FileKind::none;
        return FileKind::other;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(h.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(h.get(), &info))
        return FileKind::other;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        windows::Handle target(
            openName(name, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
        if (target && isDiskFile(target.get())) return FileKind::linkToRegular;
        return FileKind::other;
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return FileKind::other;
    return FileKind::regular;
}

bool writeAll(int fd, const char* data, size_t length) {
    // A console or pipe handle under a descriptor takes it in pieces.
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (h == INVALID_HANDLE_VALUE) return false;
    while (length > 0) {
        DWORD piece = length > 65536 ? 65536 : static_cast<DWORD>(length), put = 0;
        if (!WriteFile(h, data, piece, &put, nullptr) || put == 0) return false;
        data += put;
        length -= put;
    }
    return true;
}

std::string folderOf(const std::string& path) {
    size_t slash = path.find_last_of("\\/");
    // "C:name" is in C:'s current folder, "C:\name" in C:\.
    if (slash == std::string::npos) return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : ".";
    if (slash == 0) return path.substr(0, 1);
    if (slash == 2 && path[1] == ':') return path.substr(0, 3);
    return path.substr(0, slash);
}

bool syncFolder(const std::string& folder) {
    // NTFS logs its folder changes itself, and a folder's handle cannot be
    // flushed without administrator rights: the folder must only be there.
    windows::Handle h(
        openName(folder.c_str(), FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
    return static_cast<bool>(h);
}

WholeFile readRegularFile(const char* name, size_t limit, std::string& data, struct stat* st) {
    HANDLE raw = openName(name, GENERIC_READ, OPEN_EXISTING);
    if (raw == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        // A folder opens only with backup semantics: it is there, and no file.
        DWORD attributes = GetFileAttributesW(windows::widen(name).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return WholeFile::notRegular;
        errno = windows::errnoFor(error);
        return WholeFile::cannotOpen;
    }
    windows::Handle h(raw);
    if (!isDiskFile(h.get())) return WholeFile::notRegular;
    BY_HANDLE_FILE_INFORMATION info;
    LARGE_INTEGER size;
    if (!GetFileInformationByHandle(h.get(), &info) || !GetFileSizeEx(h.get(), &size)) {
        windows::setErrnoFromLastError();
        return WholeFile::failed;
    }
    if (st) {
        *st = {};
        st->st_mode =
            _S_IFREG | _S_IREAD | ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0 : _S_IWRITE);
        st->st_size = static_cast<decltype(st->st_size)>(size.QuadPart);
        st->st_nlink = static_cast<decltype(st->st_nlink)>(info.nNumberOfLinks);
        ULARGE_INTEGER written{{info.ftLastWriteTime.dwLowDateTime, info.ftLastWriteTime.dwHighDateTime}};
        // 100 ns ticks since 1601 to seconds since 1970.
        st->st_mtime = static_cast<time_t>(written.QuadPart / 10000000ULL - 11644473600ULL);
    }
    if (static_cast<unsigned long long>(size.QuadPart) > limit) return WholeFile::tooLarge;
    size_t got = 0;
    char buf[65536];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(h.get(), buf, sizeof buf, &n, nullptr)) {
            windows::setErrnoFromLastError();
            return WholeFile::failed;
        }
        if (n == 0) return WholeFile::read;
        if (n > limit - got) return WholeFile::tooLarge;  // it grew while being read
        data.append(buf, n);
        got += n;
    }
}

}  // namespace posix
