/*
 * Searches one file at a time: opens the path, turns away what is not on a disk, and lets the
 * scanner pull the bytes through a ReadFile callback. A failed read leaves its system error in a
 * small struct on the stack, from which the outcome is built after the scan. The disk files behind
 * standard output and error are identified beforehand, and a matching file is compared with them
 * while its handle is open. The name and link tests work on their arguments alone.
 */
#include "tools/grep/file_search_windows.h"

#include <cerrno>

#include "windows/file_identity.h"

namespace grep {

namespace {

// Anything but a disk file whose identity can be read gives an Id with isFile false, so a console,
// a pipe or a null handle never equals another.
OwnOutput::Id idOf(HANDLE h) {
    OwnOutput::Id id;
    windows::FileIdentity file;
    if (h != INVALID_HANDLE_VALUE && h != nullptr && GetFileType(h) == FILE_TYPE_DISK &&
        windows::fileIdentity(h, file)) {
        id.isFile = true;
        id.volume = file.volume;
        id.index = file.index;
    }
    return id;
}

struct HandleReader {
    HANDLE file;
    DWORD error = 0;
};

long readHandle(void* context, uint8_t* buf, size_t cap) {
    auto& r = *static_cast<HandleReader*>(context);
    DWORD got = 0;
    // A cap of 4 GiB cast straight to DWORD would be 0, and the read would look like the end; 1
    // GiB also fits the 32-bit long returned.
    const DWORD ask = cap > 0x40000000 ? 0x40000000 : DWORD(cap);
    if (ReadFile(r.file, buf, ask, &got, nullptr)) return long(got);
    const DWORD err = GetLastError();
    if (err == ERROR_HANDLE_EOF || err == ERROR_BROKEN_PIPE) return 0;
    r.error = err;
    errno = EIO;  // the scanner's own note; the system's reason is kept above
    return -1;
}

}  // namespace

// A big file's search shares no threads here: it is read like any other.
void setMappedHelpers(unsigned) {}

bool isLink(DWORD attributes, DWORD tag) {
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && (tag == 0 || IsReparseTagNameSurrogate(tag));
}

bool openableName(std::wstring_view name) {
    if (name.empty() || name.back() == L'.' || name.back() == L' ') return false;
    for (wchar_t c : name) {
        if (c < 0x20 || std::wstring_view(L"<>:\"/\\|?*").find(c) != std::wstring_view::npos) return false;
    }
    // The device names, with any extension, whatever the case, blanks before the dot ignored.
    std::wstring_view base = name.substr(0, name.find(L'.'));
    while (!base.empty() && base.back() == L' ') base.remove_suffix(1);
    // "nul .txt" has been cut to "nul " and then "nul" by now, and is compared as "NUL".
    std::wstring upper(base);
    for (wchar_t& c : upper) c = c >= L'a' && c <= L'z' ? wchar_t(c - 32) : c;
    if (upper == L"CON" || upper == L"PRN" || upper == L"AUX" || upper == L"NUL" || upper == L"CONIN$" ||
        upper == L"CONOUT$") {
        return false;
    }
    // Exactly four characters: "com1.log" is refused, while "COM10" and "COMA" pass.
    if (upper.size() == 4 && (upper.compare(0, 3, L"COM") == 0 || upper.compare(0, 3, L"LPT") == 0)) {
        const wchar_t d = upper[3];
        if ((d >= L'0' && d <= L'9') || d == L'\u00B9' || d == L'\u00B2' || d == L'\u00B3') return false;
    }
    return true;
}

OwnOutput OwnOutput::ofStdio() {
    OwnOutput o;
    o.output = idOf(GetStdHandle(STD_OUTPUT_HANDLE));
    o.error = idOf(GetStdHandle(STD_ERROR_HANDLE));
    return o;
}

bool OwnOutput::isOwn(HANDLE file) const {
    const Id id = idOf(file);
    if (!id.isFile) return false;
    // A file index is unique only within its volume, so both must agree.
    auto same = [&](const Id& o) { return o.isFile && o.volume == id.volume && o.index == id.index; };
    return same(output) || same(error);
}

FileSearcher::Outcome FileSearcher::search(const std::wstring& path, bool follow, Source source) {
    const DWORD flags = FILE_FLAG_SEQUENTIAL_SCAN | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD err = GetLastError();
        // Gone since the listing, or a folder now (a folder opens only as one).
        if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return {Result::gone, 0};
        return {Result::error, int(err)};
    }
    if (GetFileType(h) != FILE_TYPE_DISK) {
        // A device or a pipe: not a file to search.
        CloseHandle(h);
        return {Result::gone, 0};
    }
    HandleReader reader{h};
    Scanner::Result r = scanner_.scan(readHandle, &reader, source == Source::local);
    // Asked only after a match, so other files cost no identity query; h must still be open.
    if (r == Scanner::Result::match && output_.any() && output_.isOwn(h)) r = Scanner::Result::noMatch;
    CloseHandle(h);
    switch (r) {
    case Scanner::Result::match: return {Result::match, 0};
    case Scanner::Result::readError:
        // Zero means readHandle noted no failure, so the scan's error is given as a lack of
        // memory.
        return {Result::error, reader.error != 0 ? int(reader.error) : int(ERROR_NOT_ENOUGH_MEMORY)};
    default: return {Result::noMatch, 0};
    }
}

// Files are read here, never mapped: mapFd_ stays -1.
bool Scanner::mapWhole(Result&) { return false; }

}  // namespace grep
