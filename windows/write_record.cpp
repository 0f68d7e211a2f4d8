// posix/write_record.h on Windows. The state folder is
// %LOCALAPPDATA%\tvrepl, made with the owner-only DACL and used only when it
// is a folder (no junction or link) of this user's own. The record's format
// is the POSIX one; its copy is named by an absolute Windows path.
#include "posix/write_record.h"

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "posix/files.h"
#include "posix/process.h"
#include "posix/record_format.h"
#include "posix/temp_folder.h"
#include "windows/system.h"
#include "windows/wide.h"

namespace posix {

namespace {

// Turns the thread's last Windows error into errno and then into text, so call it straight after
// the failing call, before another API call can replace that error.
std::string lastError(const std::string& path) {
    windows::setErrnoFromLastError();
    return path + ": " + std::strerror(errno);
}

// Makes `path` unless it is there; then it must be a folder of ours, not
// a reparse point.
bool ownFolder(const std::string& path, std::string& error) {
    windows::PrivateSecurity security;
    std::wstring wide = windows::widen(path);
    // An existing name is not a failure here. A plain file of that name also gives
    // ERROR_ALREADY_EXISTS, so the checks below decide whether it will do.
    if (!CreateDirectoryW(wide.c_str(), security.attributes()) && GetLastError() != ERROR_ALREADY_EXISTS) {
        error = lastError(path);
        return false;
    }
    // Backup semantics are needed to open a folder at all, and the reparse flag opens a link
    // itself instead of its target. The checks that follow all use this one handle, so they
    // describe the same object.
    windows::Handle h(CreateFileW(wide.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                  nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (!h || !GetFileInformationByHandle(h.get(), &info) ||
        !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || !windows::ownedByCurrentUser(h.get())) {
        error = path + ": not a folder of this user's own";
        return false;
    }
    return true;
}

// Only works out the path and creates nothing, so tidying can look for the folder without making
// it. Empty means there is no usable absolute path.
std::string stateCandidate() {
    std::string local = windows::environmentVariable("LOCALAPPDATA").value_or("");
    if (!windows::isAbsolutePath(local)) return {};
    return windows::joinPath(local, "tvrepl");
}

// What is at `path` as itself: 0 nothing, 1 a plain file of ours with one
// name, 2 anything else.
int copyState(const std::string& path) {
    windows::Handle h(CreateFileW(windows::widen(path).c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                  nullptr));
    if (!h) {
        DWORD e = GetLastError();
        // Only a missing file or folder counts as nothing. Other failures, such as access denied,
        // give 2, so callers don't take a file they can't open for one that is gone.
        return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? 0 : 2;
    }
    BY_HANDLE_FILE_INFORMATION info;
    bool plain = GetFileInformationByHandle(h.get(), &info) &&
                 !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
                 info.nNumberOfLinks == 1 && windows::ownedByCurrentUser(h.get());
    return plain ? 1 : 2;
}

void tidyFolder(const std::string& folder, std::vector<std::string>& reports) {
    std::string ignored;
    if (copyState(folder) == 0) return;
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW(windows::widen(windows::joinPath(folder, "write-*")).c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return;
    // Names are gathered first, so the search is closed before any file is deleted.
    std::vector<std::string> names;
    do {
        if (!(entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
            names.push_back(windows::narrow(entry.cFileName));
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    for (const std::string& name : names) {
        // The system's wildcard match ignores case and can also match short 8.3 names, so the
        // exact prefix is checked again.
        if (name.compare(0, std::strlen(record::prefix), record::prefix) != 0) continue;
        std::string path = windows::joinPath(folder, name);
        if (copyState(path) != 1) continue;
        std::string data;
        record::Fields p;
        // A record that can't be read whole or parsed, or that names a relative copy, is left
        // where it is.
        if (readRegularFile(path.c_str(), record::largest, data) != WholeFile::read ||
            !record::parse(data, p) || !windows::isAbsolutePath(p.copy))
            continue;
        // The start time goes with the process id because Windows reuses ids: a new process with
        // an old id is not the run that wrote the record.
        if (!processGone(p.pid, p.start)) continue;
        int copy = copyState(p.copy);
        // Old content that still exists is reported and kept along with its record, so later
        // tidying reports it again. If it is gone (0), only the record is removed below.
        if (p.kind == static_cast<char>(WriteRecord::Copy::oldContent) && copy != 0) {
            reports.push_back(record::stoppedWrite(p));
            continue;
        }
        // The copy is deleted before its record. A run stopped between the two leaves a record
        // whose copy state is 0, which the next tidying removes.
        if (copy == 1)
            DeleteFileW(windows::widen(p.copy).c_str());
        else if (copy == 2)
            continue;  // no longer the copy we made: left alone, and the record too
        DeleteFileW(windows::widen(path).c_str());
    }
}

// Takes its position from OVERLAPPED, not from the file pointer: offset 0x100000002 becomes Offset
// 2 and OffsetHigh 1. A short write counts as failure.
bool writeAt(int fd, long long offset, const char* data, size_t size) {
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD put = 0;
    return WriteFile(h, data, static_cast<DWORD>(size), &put, &at) && put == size;
}

bool flush(int fd) { return FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(fd))); }

}  // namespace

std::string stateFolder(std::string& error) {
    std::string folder = stateCandidate();
    if (folder.empty()) {
        error = "LOCALAPPDATA: not set to an absolute folder";
        return {};
    }
    return ownFolder(folder, error) ? folder : std::string();
}

// Makes a name only, not a file, so the name may already be taken. Empty means no random letters
// could be had.
std::string besideName(const std::string& folder) {
    char letters[6];
    if (!windows::randomLetters(letters, sizeof letters)) return {};
    return windows::joinPath(folder, ".tvrepl-" + std::string(letters, sizeof letters));
}

bool WriteRecord::begin(Copy kind, const std::string& copy, const std::string& target, std::string& error) {
    // Closes and deletes any record this object still holds, so it never has two open.
    end();
    std::string folder = stateFolder(error);
    if (folder.empty()) return false;
    int fd = -1;
    std::string path;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        char letters[6];
        if (!windows::randomLetters(letters, sizeof letters)) break;
        path = windows::joinPath(folder, record::prefix + std::string(letters, sizeof letters));
        fd = openNewFile(path.c_str(), O_RDWR);
        // Only a name already taken earns another try, up to 100; other errors would just repeat.
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    // The fields are set before writing because write builds the record from them, and end needs
    // fd_ and path_ to delete the file if writing fails.
    fd_ = fd;
    path_ = path;
    kind_ = kind;
    copy_ = copy;
    target_ = target;
    if (!write(error)) {
        end();
        return false;
    }
    return true;
}

// Changes only the name held in the record; no file is moved here.
bool WriteRecord::rename(const std::string& copy, std::string& error) {
    copy_ = copy;
    return write(error);
}

bool WriteRecord::mark(Copy kind, std::string& error) {
    kind_ = kind;
    char byte = static_cast<char>(kind);
    // Overwrites just the first byte, leaving the names behind it untouched. This relies on
    // record::format putting the kind first.
    if (!writeAt(fd_, 0, &byte, 1) || !flush(fd_)) {
        error = lastError(path_);
        return false;
    }
    return true;
}

bool WriteRecord::write(std::string& error) {
    pid_t pid = static_cast<pid_t>(GetCurrentProcessId());
    const std::string data =
        record::format({static_cast<char>(kind_), pid, processStartTime(pid), copy_, target_});
    // The file is emptied first, or a shorter copy name would leave the tail of the older record
    // behind. The flush comes before success is returned, so the caller can go on knowing the
    // record was handed to the disk.
    if (_chsize_s(fd_, 0) != 0 || !writeAt(fd_, 0, data.data(), data.size()) || !flush(fd_)) {
        error = lastError(path_);
        return false;
    }
    return true;
}

// Lets go of the record but keeps its file, for tidyAfterDeadRuns to find once this process is
// gone. A later end does nothing, since fd_ is -1.
void WriteRecord::leave() {
    if (fd_ >= 0) _close(fd_);
    fd_ = -1;
    path_.clear();
}

void WriteRecord::end() {
    if (fd_ < 0) return;
    // Closed before deletion, because Windows can refuse to delete a file that is still open.
    _close(fd_);
    fd_ = -1;
    DeleteFileW(windows::widen(path_).c_str());
    path_.clear();
}

std::vector<std::string> tidyAfterDeadRuns() {
    std::vector<std::string> reports;
    std::string folder = stateCandidate();
    // Without a state folder there are no records to go through, but the temporary folders below
    // are still tidied.
    if (!folder.empty()) tidyFolder(folder, reports);
    static const char* const prefixes[] = {"tvrepl", "tvseek", nullptr};
    removeFoldersOfDeadRuns(prefixes);
    return reports;
}

}  // namespace posix
