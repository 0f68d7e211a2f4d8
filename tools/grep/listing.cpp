#include "tools/grep/listing.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "posix/files.h"

namespace grep {

std::string errorText(int err) {
    char buf[256];
    // GNU strerror_r returns the text; the XSI one fills buf.
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
    return strerror_r(err, buf, sizeof buf);
#else
    if (strerror_r(err, buf, sizeof buf) != 0) return "error " + std::to_string(err);
    return buf;
#endif
}

void Listing::match(std::string name) {
    if (name.find('\n') == std::string::npos) {
        matches.push_back(std::move(name));
        return;
    }
    std::string shown;
    for (char c : name) shown += c == '\n' ? std::string("\\n") : std::string(1, c);
    problems.push_back("grep.com: " + shown + ": a line break in the name; not listed");
}

void Listing::problem(const std::string& name, int err) {
    problems.push_back("grep.com: " + (name.empty() ? std::string(".") : name) + ": " + errorText(err));
}

void Listing::take(Listing&& other) {
    matches.insert(matches.end(), std::make_move_iterator(other.matches.begin()),
                   std::make_move_iterator(other.matches.end()));
    problems.insert(problems.end(), std::make_move_iterator(other.problems.begin()),
                    std::make_move_iterator(other.problems.end()));
    other = Listing{};
}

void Listing::finish() {
    for (auto* v : {&matches, &problems}) {
        std::sort(v->begin(), v->end());
        v->erase(std::unique(v->begin(), v->end()), v->end());
    }
}

bool writeLines(int fd, const std::vector<std::string>& matches) {
    char buf[64 * 1024];
    size_t used = 0;
    auto put = [&](const char* p, size_t n) {
        while (n > 0) {
            if (used == sizeof buf) {
                if (!posix::writeAll(fd, buf, used)) return false;
                used = 0;
            }
            const size_t k = std::min(n, sizeof buf - used);
            std::memcpy(buf + used, p, k);
            used += k;
            p += k;
            n -= k;
        }
        return true;
    };
    for (const std::string& name : matches) {
        if (!put("File ", 5) || !put(name.data(), name.size()) || !put(":\r\n", 3)) return false;
    }
    return used == 0 || posix::writeAll(fd, buf, used);
}

}  // namespace grep
