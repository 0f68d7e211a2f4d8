// Making a temporary file on Windows: made new (CREATE_NEW fails on any
// name that is there, a link included), private to the user.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>

#include "system.h"
#include "temp_files.h"
#include "windows/system.h"
#include "windows/wide.h"

namespace q {

int TempFile::create(std::string pattern, int suffixLength) {
    const size_t x = pattern.size() >= static_cast<size_t>(suffixLength) + 6
                         ? pattern.size() - static_cast<size_t>(suffixLength) - 6
                         : std::string::npos;
    if (x == std::string::npos || pattern.compare(x, 6, "XXXXXX") != 0) {
        errno = EINVAL;
        return -1;
    }
    // Held while the name is being made and remembered: an ending in
    // between would leave the file behind.
    EndingHeld held;
    windows::PrivateSecurity security;
    for (int tries = 0; tries < 16; ++tries) {
        if (!windows::randomLetters(pattern.data() + x, 6)) {
            errno = EIO;
            return -1;
        }
        HANDLE h = CreateFileW(windows::widen(pattern).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                               security.attributes(), CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
            windows::setErrnoFromLastError();
            return -1;
        }
        int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY);
        if (fd < 0 || !rememberTempFile(pattern)) {
            if (fd >= 0)
                _close(fd);
            else
                CloseHandle(h);
            DeleteFileW(windows::widen(pattern).c_str());
            errno = ENAMETOOLONG;
            return -1;
        }
        path = pattern;
        return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace q
