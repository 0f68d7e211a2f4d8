// The scratch folder, the executable bit, the snapshot's file status and
// the questions of system.h on Windows: a new folder of a random name under the temporary folder
// (create_directory fails where the name is taken), no executable bit to
// set, and the status std::filesystem gives.
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <random>
#include <system_error>

#include "tests/support/files.h"
#include "tests/support/system.h"

namespace support {

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder(std::string_view prefix) {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) throw std::system_error(ec, "temp_directory_path");
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = base / (std::string(prefix) + "-" + std::to_string(random()));
        if (fs::create_directory(candidate, ec)) {
            path_ = candidate;
            return;
        }
        if (ec) throw std::system_error(ec, "create_directory " + candidate.string());
    }
    throw std::system_error(std::make_error_code(std::errc::file_exists), "create_directory");
}

bool writeExecutable(const fs::path& path, std::string_view bytes) { return writeFile(path, bytes); }

std::vector<std::string> folderSnapshot(const fs::path& folder) {
    std::vector<std::string> entries;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        std::error_code ec;
        std::string line = fs::relative(e.path(), folder).string();
        fs::file_status st = fs::symlink_status(e.path(), ec);
        // A link's own time is not to be had here: its target stands for it.
        auto written = fs::is_symlink(st) ? fs::file_time_type{} : fs::last_write_time(e.path(), ec);
        if (ec || !fs::exists(st)) {
            entries.push_back(line + " gone");
            continue;
        }
        line += " " + std::to_string(static_cast<int>(st.type())) + " " +
                std::to_string(static_cast<unsigned>(st.permissions())) + " " +
                std::to_string(written.time_since_epoch().count()) + " ";
        if (fs::is_symlink(st))
            line += fs::read_symlink(e.path(), ec).string();
        else if (fs::is_regular_file(st))
            line += readFile(e.path());
        entries.push_back(line);
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

bool makeFileLink(const fs::path& target, const fs::path& link) {
    // wine's CreateSymbolicLinkW makes a plain file and says it made a
    // link: only a reparse point at the name counts.
    if (!CreateSymbolicLinkW(link.wstring().c_str(), target.wstring().c_str(),
                             SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
        return false;
    DWORD attributes = GetFileAttributesW(link.wstring().c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
    DeleteFileW(link.wstring().c_str());
    return false;
}

bool symbolicLinksSupported() {
    static const bool supported = [] {
        ScratchFolder probe("tvrepl-links");
        return makeFileLink(probe / "target", probe / "link");
    }();
    return supported;
}

bool makeSpecialFile(const fs::path& path) {
    std::error_code ec;
    return fs::create_directory(path, ec);
}

bool inheritedByChildren(int fd) {
    DWORD flags = 0;
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    return h != INVALID_HANDLE_VALUE && GetHandleInformation(h, &flags) && (flags & HANDLE_FLAG_INHERIT);
}

std::optional<std::string> systemCp437ToUtf8(unsigned char byte) {
    char in = static_cast<char>(byte);
    wchar_t wide[4];
    int n = MultiByteToWideChar(437, MB_ERR_INVALID_CHARS, &in, 1, wide, 4);
    if (n <= 0)
        return GetLastError() == ERROR_INVALID_PARAMETER ? std::nullopt : std::optional<std::string>("");
    char out[16];
    int m = WideCharToMultiByte(CP_UTF8, 0, wide, n, out, sizeof out, nullptr, nullptr);
    return std::string(out, m > 0 ? static_cast<size_t>(m) : 0);
}

}  // namespace support
