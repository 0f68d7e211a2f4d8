// q.exe's own temporary files (the editor script, a file being written),
// removed on every way out, a fatal signal included.
#pragma once

#include <string>

namespace q {

// Remembers `path` for removeAllTempFiles(); false when it cannot (too long,
// too many).
bool rememberTempFile(const std::string& path);
// Removes it now and forgets it.
void removeTempFile(const std::string& path);
// Forgets it without removing it (it was renamed into place).
void forgetTempFile(const std::string& path);
// Async-signal-safe.
void removeAllTempFiles();

// A temporary file that is removed when this goes out of scope.
struct TempFile {
    std::string path;
    TempFile() = default;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() {
        if (!path.empty()) removeTempFile(path);
    }
    // mkstemps() on `pattern` (XXXXXX then `suffixLength` bytes). The
    // descriptor, or -1 with errno set.
    int create(std::string pattern, int suffixLength);
    // Created and filled with `bytes`; false with a reason.
    bool createWith(std::string pattern, int suffixLength, const std::string& bytes, std::string& error);
    // The file was renamed away: nothing left to remove.
    void release() {
        forgetTempFile(path);
        path.clear();
    }
};

}  // namespace q
