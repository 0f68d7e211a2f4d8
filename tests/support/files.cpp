#include "tests/support/files.h"

#include "tests/support/system.h"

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

bool holdsName(const fs::path& folder, const std::string& name) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string() == name) return true;
    return false;
}

}  // namespace support
