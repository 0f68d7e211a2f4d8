// A private scratch folder per test and a whole-file reader: the one copy
// every test folder uses.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace support {

// A fresh folder of its own under TMPDIR (mkdtemp: mode 0700, a name no
// other run can have), removed with everything in it when the object goes.
// Throws std::system_error when no folder can be made, so no test runs
// without one.
class ScratchFolder {
public:
    explicit ScratchFolder(std::string_view prefix = "tvrepl-test");
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Makes or empties the file and writes the bytes; false when not all of them got there.
bool writeFile(const std::filesystem::path& path, std::string_view bytes);

// writeFile, then mode 0755: a script a test runs or puts on a PATH.
bool writeExecutable(const std::filesystem::path& path, std::string_view bytes);

// `name` in `folder`, with the system's own separator between them.
inline std::string pathIn(const std::string& folder, std::string_view name) {
    return (std::filesystem::path(folder) / name).string();
}

// Every byte of a file; nothing when it cannot be opened or read whole.
std::optional<std::string> tryReadFile(const std::filesystem::path& path);

// Every byte of a file; `ifMissing` when it cannot be read.
std::string readFile(const std::filesystem::path& path, std::string_view ifMissing = {});

// One line per name under the folder, links not followed, sorted: its path
// from the folder, its mode, its modification time to the nanosecond, and
// its bytes (a link: its target). Two equal snapshots mean nothing was
// added, removed, written or touched.
std::vector<std::string> folderSnapshot(const std::filesystem::path& folder);

}  // namespace support
