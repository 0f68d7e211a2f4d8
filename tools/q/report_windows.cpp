// report.h on Windows: appended to with one write, opened only when it is
// a file that is there (never made, no link followed, no device waited on).
#include <windows.h>

#include "report.h"
#include "system.h"
#include "windows/system.h"
#include "windows/wide.h"

namespace q {

void appendReport(const std::string& line) {
    std::optional<std::string> name = setting("TVREPL_REPORT");
    if (!name || name->empty()) return;
    windows::Handle h(CreateFileW(windows::widen(*name).c_str(), FILE_APPEND_DATA,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!h || GetFileType(h.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(h.get(), &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        return;
    std::string text = line + "\n";
    // One write, so that the line is whole or not there.
    DWORD written = 0;
    WriteFile(h.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace q
