#include "tests/support/files.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

namespace support {

namespace fs = std::filesystem;

namespace {

// A test may leave a folder without write or search rights; they come back
// first, or the removal would stop there and leave the rest behind.
void regainRights(const fs::path& folder) {
    std::error_code ec;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ec);
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_directory(ec) && !it->is_symlink(ec)) regainRights(it->path());
}

}  // namespace

ScratchFolder::ScratchFolder(std::string_view prefix) {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string pattern = (base / (std::string(prefix) + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data()))
        throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    regainRights(path_);
    std::error_code ec;
    fs::remove_all(path_, ec);
}

bool writeFile(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    return !out.fail();
}

bool writeExecutable(const fs::path& path, std::string_view bytes) {
    return writeFile(path, bytes) && ::chmod(path.c_str(), 0755) == 0;
}

std::optional<std::string> tryReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // A read that fails after the open (a folder, or /proc/<pid>/stat of a
    // process that ends meanwhile: ESRCH) throws from inside the buffer.
    try {
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) return std::nullopt;
        return bytes;
    } catch (const std::ios_base::failure&) {
        return std::nullopt;
    }
}

std::string readFile(const fs::path& path, std::string_view ifMissing) {
    std::optional<std::string> bytes = tryReadFile(path);
    return bytes ? *bytes : std::string(ifMissing);
}

std::vector<std::string> folderSnapshot(const fs::path& folder) {
    std::vector<std::string> entries;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        struct stat st {};
        std::string line = fs::relative(e.path(), folder).string();
        if (lstat(e.path().c_str(), &st) != 0) {
            entries.push_back(line + " gone");
            continue;
        }
        line += " " + std::to_string(st.st_mode) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                std::to_string(st.st_mtim.tv_nsec) + " ";
        if (S_ISLNK(st.st_mode))
            line += fs::read_symlink(e.path()).string();
        else if (S_ISREG(st.st_mode))
            line += readFile(e.path());
        entries.push_back(line);
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

}  // namespace support
