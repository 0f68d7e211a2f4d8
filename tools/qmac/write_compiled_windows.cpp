// On Windows the temporary file is made new (CREATE_NEW, never through a
// reparse point) with the folder's inherited security, as the compiled
// file's own; MoveFileExW puts it over the name in one step.
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "windows/system.h"
#include "windows/wide.h"
#include "write_compiled.h"

namespace qmac {

bool writeCompiled(const std::string& name, std::string_view data, std::string& error) {
    std::wstring temp;
    windows::Handle out;
    for (int attempt = 0; !out && attempt < 100; ++attempt) {
        char letters[6];
        if (!windows::randomLetters(letters, sizeof letters)) break;
        temp = windows::widen(name + "." + std::string(letters, sizeof letters));
        out = windows::Handle(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!out && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (!out) {
        windows::setErrnoFromLastError();
        error = std::strerror(errno);
        return false;
    }
    DWORD put = 0;
    bool ok = WriteFile(out.get(), data.data(), static_cast<DWORD>(data.size()), &put, nullptr) &&
              put == data.size();
    out.reset();
    ok = ok && MoveFileExW(temp.c_str(), windows::widen(name).c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) {
        windows::setErrnoFromLastError();
        error = std::strerror(errno);
        DeleteFileW(temp.c_str());
    }
    return ok;
}

}  // namespace qmac
