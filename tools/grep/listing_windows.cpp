// The list's system side on Windows: the system's texts for GetLastError's
// numbers, and writes to a descriptor's handle.
#include <io.h>
#include <windows.h>

#include <string>

#include "tools/grep/file_search_windows.h"
#include "tools/grep/listing.h"
#include "windows/wide.h"

namespace grep {

std::string errorText(int err) {
    if (err == unopenableName) return "a name Windows does not open as this file; not searched";
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        DWORD(err), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string shown =
        n > 0 && text != nullptr ? windows::narrow(std::wstring_view(text, n)) : std::string();
    if (text != nullptr) LocalFree(text);
    // One line, without the system's line end and full stop.
    while (!shown.empty() &&
           (shown.back() == '\n' || shown.back() == '\r' || shown.back() == ' ' || shown.back() == '.')) {
        shown.pop_back();
    }
    return shown.empty() ? "error " + std::to_string(err) : shown;
}

bool writeAll(int fd, const char* data, size_t length) {
    // Standard output and error by their handles: no C runtime descriptor is
    // asked for where the program was started without one.
    const HANDLE h = fd == 1   ? GetStdHandle(STD_OUTPUT_HANDLE)
                     : fd == 2 ? GetStdHandle(STD_ERROR_HANDLE)
                               : reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (h == INVALID_HANDLE_VALUE || h == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    while (length > 0) {
        DWORD wrote = 0;
        const DWORD ask = length > 0x10000000 ? 0x10000000 : DWORD(length);
        if (!WriteFile(h, data, ask, &wrote, nullptr)) return false;
        if (wrote == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        data += wrote;
        length -= wrote;
    }
    return true;
}

}  // namespace grep
