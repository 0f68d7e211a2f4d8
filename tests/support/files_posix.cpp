// The scratch folder, the executable bit, the snapshot's file status and
// the questions of system.h, POSIX's way.
#include <fcntl.h>
#include <iconv.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "tests/support/files.h"
#include "tests/support/system.h"

namespace support {

namespace fs = std::filesystem;

// mkdtemp overwrites the six X in the buffer it is given, so the pattern is a string of its own
// and holds the finished path afterwards: prefix "files-test" under /tmp becomes /tmp/files-test-
// plus six characters.
ScratchFolder::ScratchFolder(std::string_view prefix) {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string pattern = (base / (std::string(prefix) + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data()))
        throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    path_ = pattern;
}

bool writeExecutable(const fs::path& path, std::string_view bytes) {
    // The mode is set only after a complete write; chmod ignores the umask, so the result is
    // exactly 0755.
    return writeFile(path, bytes) && ::chmod(path.c_str(), 0755) == 0;
}

std::vector<std::string> folderSnapshot(const fs::path& folder) {
    std::vector<std::string> entries;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        struct stat st {};
        std::string line = fs::relative(e.path(), folder).string();
        // lstat describes a link itself, where stat would report its target. An entry that
        // vanishes between the listing and this call is still recorded.
        if (lstat(e.path().c_str(), &st) != 0) {
            entries.push_back(line + " gone");
            continue;
        }
        // st_mode carries the file type as well as the permissions: a regular file with mode 0644
        // prints as 33188.
        line += " " + std::to_string(st.st_mode) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                std::to_string(st.st_mtim.tv_nsec) + " ";
        // Folders and special files add no content; opening a FIFO here would block until a writer
        // came.
        if (S_ISLNK(st.st_mode))
            line += fs::read_symlink(e.path()).string();
        else if (S_ISREG(st.st_mode))
            line += readFile(e.path());
        entries.push_back(line);
    }
    // Directory order is unspecified, so unsorted snapshots of one tree could differ.
    std::sort(entries.begin(), entries.end());
    return entries;
}

bool makeFileLink(const fs::path& target, const fs::path& link) {
    std::error_code ec;
    fs::create_symlink(target, link, ec);
    return !ec;
}

bool symbolicLinksSupported() { return true; }

bool makeSpecialFile(const fs::path& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

// A descriptor that is not open gives -1, which has the FD_CLOEXEC bit set, so the answer is
// false.
bool inheritedByChildren(int fd) { return (::fcntl(fd, F_GETFD) & FD_CLOEXEC) == 0; }

std::optional<std::string> systemCp437ToUtf8(unsigned char byte) {
    iconv_t cd = iconv_open("UTF-8", "CP437");
    // No value means iconv lacks the conversion; an empty string below means this byte failed to
    // convert.
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    char in[1] = {static_cast<char>(byte)};
    char out[8] = {};
    char* ip = in;
    char* op = out;
    size_t il = 1, ol = sizeof out;
    bool ok = iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1);
    iconv_close(cd);
    if (!ok) return std::string();
    // iconv has moved op past the last byte written, so out to op is the whole character.
    return std::string(out, op);
}

}  // namespace support
