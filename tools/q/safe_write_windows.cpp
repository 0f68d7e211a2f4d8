// safe_write.h on Windows. The new copy is made new beside the file (never
// through a link: CREATE_NEW fails on any name that is there), private to
// the user until ReplaceFileW puts it in the file's place with the file's
// attributes, ACL and alternate streams. Where that cannot be (more than
// one name, a folder we may not write, ReplaceFileW refusing) the file is
// rewritten in place after a complete flushed copy of its old content,
// which goes once the new content is flushed. Sparse files are written
// whole: Windows users rarely have them, and a hole written is only space.
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "in_place.h"
#include "posix/files.h"
#include "posix/write_record.h"
#include "safe_write.h"
#include "system.h"
#include "temp_files.h"
#include "windows/system.h"
#include "windows/wide.h"

namespace q {

namespace {

using posix::WriteRecord;
using windows::Handle;
using windows::widen;

constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::string errorText(DWORD code) { return std::strerror(windows::errnoFor(code)); }

uint64_t joined(DWORD high, DWORD low) { return (uint64_t{high} << 32) | low; }
uint64_t ticks(const FILETIME& t) { return joined(t.dwHighDateTime, t.dwLowDateTime); }

bool stampOf(HANDLE h, Snapshot::Stamp& st) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) return false;
    FILE_BASIC_INFO basic{};
    bool changeTime = GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic);
    st.volume = info.dwVolumeSerialNumber;
    st.index = joined(info.nFileIndexHigh, info.nFileIndexLow);
    st.links = info.nNumberOfLinks;
    st.attributes = info.dwFileAttributes;
    st.size = joined(info.nFileSizeHigh, info.nFileSizeLow);
    st.created = ticks(info.ftCreationTime);
    st.written = ticks(info.ftLastWriteTime);
    st.changed = changeTime ? static_cast<uint64_t>(basic.ChangeTime.QuadPart) : 0;
    return true;
}

// The file itself, not a link planted under its name since it was read.
Handle openExisting(const std::string& path, DWORD access, DWORD share) {
    Handle h(CreateFileW(widen(path).c_str(), access, share, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (h && GetFileType(h.get()) != FILE_TYPE_DISK) {
        h.reset();
        SetLastError(ERROR_INVALID_FUNCTION);
    }
    return h;
}

bool readAt(HANDLE h, uint64_t at, char* buffer, DWORD size, DWORD& got) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    if (ReadFile(h, buffer, size, &got, &where)) return true;
    if (GetLastError() == ERROR_HANDLE_EOF) {
        got = 0;
        return true;
    }
    return false;
}

// The open file is still the one the walk read, to the last byte.
bool sameAsRead(HANDLE h, const Snapshot& s) {
    Snapshot::Stamp now;
    if (!stampOf(h, now) || !(now == s.st)) return false;
    std::vector<char> buf(1 << 16);
    uint64_t at = 0;
    for (;;) {
        DWORD n = 0;
        if (!readAt(h, at, buf.data(), static_cast<DWORD>(buf.size()), n)) return false;
        if (n == 0) return at == s.data.size();
        if (n > s.data.size() - at || std::memcmp(buf.data(), s.data.data() + at, n) != 0) return false;
        at += n;
    }
}

bool nameStillAsRead(const Snapshot& s) {
    Handle h = openExisting(s.target, GENERIC_READ, shareAll);
    return h && sameAsRead(h.get(), s);
}

bool writeAllAt0(HANDLE h, const std::string& content) {
    LARGE_INTEGER zero{};
    if (!SetFilePointerEx(h, zero, nullptr, FILE_BEGIN)) return false;
    size_t at = 0;
    while (at < content.size()) {
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(content.size() - at, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(h, content.data() + at, chunk, &written, nullptr) || written == 0) return false;
        at += written;
    }
    return SetEndOfFile(h) && FlushFileBuffers(h);
}

// A file of ours made new under `name`, private to the user and named in
// `record` before it exists; another name is tried when the first is taken.
Handle createRecorded(std::string& name, const std::string& folder, WriteRecord& record) {
    windows::PrivateSecurity security;
    for (int tries = 0; tries < 16; ++tries) {
        Handle h(CreateFileW(widen(name).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0,
                             security.attributes(), CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (h) {
            if (!rememberTempFile(name)) {
                FILE_DISPOSITION_INFO gone{TRUE};
                SetFileInformationByHandle(h.get(), FileDispositionInfo, &gone, sizeof gone);
                SetLastError(ERROR_FILENAME_EXCED_RANGE);
                return Handle();
            }
            return h;
        }
        DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return Handle();
        name = posix::besideName(folder);
        std::string ignored;
        if (name.empty() || (record.active() && !record.rename(name, ignored))) return Handle();
    }
    SetLastError(ERROR_FILE_EXISTS);
    return Handle();
}

enum class Replaced { Written, ChangedOnDisk, Failed, CannotKeep };

Replaced writeByReplace(const Snapshot& s, const std::string& content, const std::string& folder,
                        bool& folderRefused, std::string& error) {
    {
        Handle from = openExisting(s.target, GENERIC_READ, shareAll);
        if (!from || !sameAsRead(from.get(), s)) return Replaced::ChangedOnDisk;
    }
    // The record is only for the next run's sake (a new copy left by a
    // kill is removed then); the old file is safe without it.
    WriteRecord record;
    std::string copy = posix::besideName(folder), ignored;
    if (copy.empty()) return Replaced::CannotKeep;
    record.begin(WriteRecord::Copy::replacement, copy, s.target, ignored);
    Handle out = createRecorded(copy, folder, record);
    if (!out) {
        folderRefused = GetLastError() == ERROR_ACCESS_DENIED;
        return Replaced::CannotKeep;
    }
    auto dropCopy = [&] {
        out.reset();
        removeTempFile(copy);
    };
    if (!writeAllAt0(out.get(), content)) {
        error = s.name + ": " + errorText(GetLastError());
        dropCopy();
        return Replaced::Failed;
    }
    out.reset();
    // Last look before the swap: an editor or a build may have written it
    // while the user was answering.
    if (!nameStillAsRead(s)) {
        dropCopy();
        return Replaced::ChangedOnDisk;
    }
    if (ReplaceFileW(widen(s.target).c_str(), widen(copy).c_str(), nullptr, 0, nullptr, nullptr)) {
        forgetTempFile(copy);
        return Replaced::Written;
    }
    if (GetLastError() != ERROR_UNABLE_TO_MOVE_REPLACEMENT) {
        // Nothing was changed: the file is written in place instead.
        dropCopy();
        return Replaced::CannotKeep;
    }
    // The old file is gone and the copy, the new content, kept its own
    // name: it goes under the file's name, or stays for the user.
    if (MoveFileExW(widen(copy).c_str(), widen(s.target).c_str(), MOVEFILE_WRITE_THROUGH)) {
        forgetTempFile(copy);
        return Replaced::Written;
    }
    DWORD moveError = GetLastError();
    forgetTempFile(copy);
    record.mark(WriteRecord::Copy::oldContent, ignored);
    record.leave();
    error = s.name + ": " + errorText(moveError) + "; its new content is in " + copy;
    return Replaced::Failed;
}

// The same file gets the new bytes (in_place.h).
class WindowsInPlace {
public:
    WindowsInPlace(HANDLE file, const Snapshot& s) : file_(file), s_(s) {}
    bool unchangedSinceRead() { return sameAsRead(file_, s_); }
    bool createCopy(std::string& name, const std::string& folder, WriteRecord& record) {
        out_ = createRecorded(name, folder, record);
        error_ = GetLastError();
        return static_cast<bool>(out_);
    }
    bool fillCopy(const std::string& data) {
        bool ok = writeAllAt0(out_.get(), data);
        error_ = GetLastError();
        out_.reset();
        return ok;
    }
    void closeCopy() { out_.reset(); }
    bool reserve(size_t size) {
        FILE_ALLOCATION_INFO room{};
        room.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
        if (SetFileInformationByHandle(file_, FileAllocationInfo, &room, sizeof room)) return true;
        error_ = GetLastError();
        return error_ != ERROR_DISK_FULL;
    }
    bool rewrite(const std::string& content, bool) {
        bool ok = writeAllAt0(file_, content);
        error_ = GetLastError();
        return ok;
    }
    std::string failure() { return errorText(error_); }

private:
    HANDLE file_;
    const Snapshot& s_;
    Handle out_;
    DWORD error_ = 0;
};

WriteResult writeInPlace(const Snapshot& s, const std::string& content, bool besideAllowed,
                         std::string& error) {
    // Readers may share it meanwhile, writers may not.
    Handle file = openExisting(s.target, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ);
    if (!file) {
        error = s.name + ": " + errorText(GetLastError());
        return WriteResult::Failed;
    }
    if (!sameAsRead(file.get(), s)) return WriteResult::ChangedOnDisk;
    WindowsInPlace inPlace(file.get(), s);
    return rewriteInPlace(s, content, besideAllowed, inPlace, error);
}

ReadResult failure(DWORD code, std::string& error) {
    error = errorText(code);
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? ReadResult::Missing
                                                                        : ReadResult::Failed;
}

}  // namespace

ReadResult checkEditable(const std::string& name, std::string& error) {
    std::wstring wide = widen(name);
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return failure(GetLastError(), error);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        error = "is a directory";
        return ReadResult::NotRegular;
    }
    // A device name (CON, NUL, COM1) opens as no file at all.
    Handle h(CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, shareAll, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!h) return failure(GetLastError(), error);
    if (GetFileType(h.get()) != FILE_TYPE_DISK) {
        error = "not a regular file";
        return ReadResult::NotRegular;
    }
    return ReadResult::Read;
}

ReadResult readSnapshot(const std::string& name, Snapshot& s, std::string& error) {
    s.name = name;
    if (ReadResult r = checkEditable(name, error); r != ReadResult::Read) return r;
    std::wstring wide = widen(name);
    Handle h(CreateFileW(wide.c_str(), GENERIC_READ, shareAll, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!h) return failure(GetLastError(), error);
    // What is written is the file the name leads to, through any link
    // (wine shows a Unix symbolic link as no link at all): a link given to
    // ReplaceFileW would be replaced by a file, or worse.
    std::wstring final(32768, L'\0');
    DWORD length = GetFinalPathNameByHandleW(h.get(), final.data(), static_cast<DWORD>(final.size()),
                                             FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    s.target = length > 0 && length < final.size() ? windows::narrow(std::wstring_view(final.data(), length))
                                                   : absoluteName(name);
    if (!stampOf(h.get(), s.st)) return failure(GetLastError(), error);
    if (s.st.size > largestWalked) {
        error = "over 1 GiB, more than q.exe reads into memory";
        return ReadResult::TooLarge;
    }
    // Read-only by its attribute, or by an ACL that gives us no write.
    bool readOnly = (s.st.attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (!readOnly) {
        Handle w(CreateFileW(widen(s.target).c_str(), GENERIC_WRITE, shareAll, nullptr, OPEN_EXISTING, 0,
                             nullptr));
        readOnly = !w && GetLastError() == ERROR_ACCESS_DENIED;
    }
    if (readOnly) {
        error = "the file is read-only";
        return ReadResult::ReadOnly;
    }
    s.data.resize(static_cast<size_t>(s.st.size));
    size_t at = 0;
    while (at < s.data.size()) {
        DWORD n = 0;
        if (!readAt(h.get(), at, s.data.data() + at,
                    static_cast<DWORD>(std::min<size_t>(s.data.size() - at, 1u << 30)), n))
            return failure(GetLastError(), error);
        if (n == 0) break;
        at += n;
    }
    // Shorter than it said: it is changing under us; the write will see it.
    s.data.resize(at);
    return ReadResult::Read;
}

WriteResult writeSnapshot(const Snapshot& s, const std::string& content, std::string& error) {
    if (!nameStillAsRead(s)) return WriteResult::ChangedOnDisk;
    std::string folder = posix::folderOf(s.target);
    bool folderRefused = false;
    // A new copy can take the file's place only when it has no other name.
    if (s.st.links == 1) {
        switch (writeByReplace(s, content, folder, folderRefused, error)) {
        case Replaced::Written: return WriteResult::Written;
        case Replaced::ChangedOnDisk: return WriteResult::ChangedOnDisk;
        case Replaced::Failed: return WriteResult::Failed;
        case Replaced::CannotKeep: break;
        }
    }
    return writeInPlace(s, content, !folderRefused, error);
}

}  // namespace q
