#include "first_match.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "text/matcher.h"
#include "text/utf8.h"

namespace q {

namespace {

// Larger files are opened at the top: hunting through them costs more than
// it gives.
constexpr size_t maxSearched = size_t{256} << 20;

// Code points in s when it is well-formed UTF-8, else its bytes.
size_t characters(std::string_view s) {
    if (!text::isValidUtf8(s)) return s.size();
    size_t count = 0;
    for (unsigned char c : s) count += (c & 0xC0) != 0x80;
    return count;
}

}  // namespace

Position findFirstMatch(std::string_view content, std::string_view searchText,
                        tvmacro::MacroOptions options) {
    Position pos;
    text::Matcher matcher(searchText, {options.ignoreCase, options.wholeWord});
    text::Match m = matcher.find(content);
    if (!m.found()) return pos;
    size_t at = m.offset;
    pos.rawCp437 = m.rawCp437;
    pos.utf8File = m.rawCp437 ? false : text::isValidUtf8(content);
    pos.found = true;
    std::string_view before = content.substr(0, at);
    pos.line = 1 + static_cast<size_t>(std::count(before.begin(), before.end(), '\n'));
    size_t lineStart = before.rfind('\n');
    lineStart = lineStart == std::string_view::npos ? 0 : lineStart + 1;
    std::string_view lineBefore = before.substr(lineStart);
    pos.column = 1 + (m.rawCp437 ? lineBefore.size() : characters(lineBefore));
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
