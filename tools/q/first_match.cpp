#include "first_match.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "occurrences.h"
#include "text/utf8.h"

namespace q {

namespace {

// Larger files are opened at the top: hunting through them costs more than
// it gives.
constexpr size_t maxSearched = size_t{256} << 20;

}  // namespace

Position positionOf(std::string_view content, const text::Match& match) {
    Position pos;
    if (!match.found()) return pos;
    Place place = placeOf(content, match.offset);
    pos.found = true;
    pos.line = place.line;
    pos.rawCp437 = match.rawCp437;
    pos.utf8File = !match.rawCp437 && text::isValidUtf8(content);
    pos.column = match.rawCp437 ? place.byteColumn : place.charColumn;
    return pos;
}

std::string readForSearch(const std::string& name) {
    std::string data;
    int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return data;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) <= maxSearched) {
        char buf[65536];
        for (;;) {
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0 || data.size() + static_cast<size_t>(n) > maxSearched) break;
            data.append(buf, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    return data;
}

}  // namespace q
