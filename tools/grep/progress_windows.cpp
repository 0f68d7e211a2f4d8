// The live count's file on Windows.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "tools/grep/progress.h"
#include "windows/wide.h"

namespace grep {

// The tick count is read without a call into the kernel; its milliseconds do here.
int64_t Progress::now() { return int64_t(GetTickCount64()) * 1000000; }

Progress::Progress(const char* path) {
    if (path == nullptr || *path == '\0') return;
    // Never made here, never through a link, and only a file on a disk.
    HANDLE h = CreateFileW(windows::widen(path).c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        CloseHandle(h);
        return;
    }
    // Kept as a descriptor, as the class holds one everywhere.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(h);
        return;
    }
    fd_ = fd;
    nextAt_.store(now() + interval, std::memory_order_relaxed);
}

Progress::~Progress() {
    if (fd_ >= 0) _close(fd_);
}

bool Progress::put(const char* text, size_t size) {
    OVERLAPPED at{};  // offset 0
    DWORD wrote = 0;
    return WriteFile(reinterpret_cast<HANDLE>(_get_osfhandle(fd_)), text, DWORD(size), &wrote, &at) &&
           wrote == size;
}

}  // namespace grep
