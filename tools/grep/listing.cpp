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

namespace {

constexpr size_t blockSize = 64 * 1024;

// Room for one more, growing as push_back would, so that what follows cannot
// fail half done.
template <class V>
void roomForOne(V& v) {
    if (v.size() == v.capacity()) v.reserve(std::max<size_t>(16, 2 * v.capacity()));
}

}  // namespace

void NameList::add(std::string_view prefix, std::string_view name) {
    const size_t need = prefix.size() + name.size() + 1;
    roomForOne(names_);
    char* at;
    if (need > blockSize) {
        // A block of its own; the current one stays in use.
        roomForOne(blocks_);
        blocks_.emplace_back(new char[need]);
        at = blocks_.back().get();
    } else {
        if (need > left_) {
            roomForOne(blocks_);
            blocks_.emplace_back(new char[blockSize]);
            free_ = blocks_.back().get();
            left_ = blockSize;
        }
        at = free_;
        free_ += need;
        left_ -= need;
    }
    // An empty view may have no data at all, which memcpy must not be given.
    if (!prefix.empty()) std::memcpy(at, prefix.data(), prefix.size());
    if (!name.empty()) std::memcpy(at + prefix.size(), name.data(), name.size());
    at[need - 1] = '\0';
    names_.push_back(at);
}

void NameList::take(NameList&& other) {
    // Room first: the moves below then cannot fail half done. Grown as push_back
    // would: one worker's list after another is taken, and each exact fit would
    // copy the whole list again.
    if (names_.capacity() < names_.size() + other.names_.size())
        names_.reserve(std::max(names_.size() + other.names_.size(), 2 * names_.capacity()));
    if (blocks_.capacity() < blocks_.size() + other.blocks_.size())
        blocks_.reserve(std::max(blocks_.size() + other.blocks_.size(), 2 * blocks_.capacity()));
    names_.insert(names_.end(), other.names_.begin(), other.names_.end());
    blocks_.insert(blocks_.end(), std::make_move_iterator(other.blocks_.begin()),
                   std::make_move_iterator(other.blocks_.end()));
    other = NameList{};
}

void NameList::sortUnique() {
    // strcmp orders by unsigned bytes, as std::string did.
    std::sort(names_.begin(), names_.end(), [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
    names_.erase(std::unique(names_.begin(), names_.end(),
                             [](const char* a, const char* b) { return std::strcmp(a, b) == 0; }),
                 names_.end());
}

void Listing::match(std::string_view prefix, std::string_view name) {
    if (prefix.find('\n') == std::string_view::npos && name.find('\n') == std::string_view::npos) {
        matches.add(prefix, name);
        return;
    }
    std::string shown;
    for (std::string_view part : {prefix, name})
        for (char c : part) shown += c == '\n' ? std::string("\\n") : std::string(1, c);
    problems.push_back("grep.com: " + shown + ": a line break in the name; not listed");
}

void Listing::problem(const std::string& name, int err) {
    problems.push_back("grep.com: " + (name.empty() ? std::string(".") : name) + ": " + errorText(err));
}

void Listing::take(Listing&& other) {
    matches.take(std::move(other.matches));
    problems.insert(problems.end(), std::make_move_iterator(other.problems.begin()),
                    std::make_move_iterator(other.problems.end()));
    other = Listing{};
}

void Listing::finish() {
    matches.sortUnique();
    std::sort(problems.begin(), problems.end());
    problems.erase(std::unique(problems.begin(), problems.end()), problems.end());
}

bool writeLines(int fd, const NameList& matches) {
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
    for (const char* name : matches) {
        if (!put("File ", 5) || !put(name, std::strlen(name)) || !put(":\r\n", 3)) return false;
    }
    return used == 0 || posix::writeAll(fd, buf, used);
}

}  // namespace grep
