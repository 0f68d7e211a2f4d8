#include "first_match.h"

#include <algorithm>
#include <cerrno>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/common/cp437.h"

namespace q {

namespace {

// Larger files are opened at the top: hunting through them costs more than
// it gives.
constexpr size_t kMaxSearched = size_t{256} << 20;

unsigned char fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

size_t find(std::string_view hay, std::string_view needle, tvmacro::MacroOptions o) {
    auto accept = [&](size_t at) {
        if (!o.wholeWord)
            return true;
        if (at > 0 && isWordByte(static_cast<unsigned char>(hay[at - 1])))
            return false;
        size_t end = at + needle.size();
        return end >= hay.size() || !isWordByte(static_cast<unsigned char>(hay[end]));
    };
    if (!o.ignoreCase) {
        for (size_t at = hay.find(needle); at != std::string_view::npos; at = hay.find(needle, at + 1))
            if (accept(at))
                return at;
        return std::string_view::npos;
    }
    auto equal = [](char a, char b) {
        return fold(static_cast<unsigned char>(a)) == fold(static_cast<unsigned char>(b));
    };
    auto it = hay.begin();
    while (true) {
        it = std::search(it, hay.end(), needle.begin(), needle.end(), equal);
        if (it == hay.end())
            return std::string_view::npos;
        size_t at = static_cast<size_t>(it - hay.begin());
        if (accept(at))
            return at;
        ++it;
    }
}

// Code points in s when it is well-formed UTF-8, else its bytes.
size_t characters(std::string_view s) {
    size_t count = 0;
    size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > s.size())
            return s.size();
        for (size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return s.size();
        i += len;
        ++count;
    }
    return count;
}

}  // namespace

bool isWordByte(unsigned char b) {
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_' || b >= 0x80;
}

Position findFirstMatch(std::string_view content, std::string_view text, tvmacro::MacroOptions options) {
    Position pos;
    if (text.empty())
        return pos;
    std::string utf8 = tvtools::cp437ToUtf8(text);
    size_t at = find(content, utf8, options);
    if (utf8 != text)
        at = std::min(at, find(content, text, options));
    if (at == std::string_view::npos)
        return pos;
    pos.found = true;
    std::string_view before = content.substr(0, at);
    pos.line = 1 + static_cast<size_t>(std::count(before.begin(), before.end(), '\n'));
    size_t lineStart = before.rfind('\n');
    lineStart = lineStart == std::string_view::npos ? 0 : lineStart + 1;
    pos.column = 1 + characters(before.substr(lineStart));
    return pos;
}

std::string readForSearch(const std::string& name) {
    std::string data;
    int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return data;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) <= kMaxSearched) {
        char buf[65536];
        for (;;) {
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0 || data.size() + static_cast<size_t>(n) > kMaxSearched)
                break;
            data.append(buf, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    return data;
}

}  // namespace q
