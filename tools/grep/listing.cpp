#include "tools/grep/listing.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>


namespace grep {

namespace {

constexpr size_t blockSize = 64 * 1024;

// Room for one more, growing as push_back would, so that what follows cannot
// fail half done.
template <class V>
void roomForOne(V& v) {
    if (v.size() == v.capacity()) v.reserve(std::max<size_t>(16, 2 * v.capacity()));
}

}  // namespace

// A block holds records one after another. A folder's part: its tag, its length
// and its bytes. A name: its tag, the address of its folder's record and its
// bytes up to a NUL.
namespace {

constexpr char prefixTag = 'P';
constexpr char nameTag = 'N';
constexpr size_t prefixHead = 1 + sizeof(uint32_t);
constexpr size_t nameHead = 1 + sizeof(const char*);

std::string_view prefixAt(const char* record) {
    uint32_t length;
    std::memcpy(&length, record + 1, sizeof length);
    return {record + prefixHead, length};
}

}  // namespace

char* NameList::room(size_t need) {
    if (need > left_) {
        // Room first, so that what follows cannot fail half done.
        roomForOne(blocks_);
        const size_t size = std::max(blockSize, need);
        blocks_.push_back({std::unique_ptr<char[]>(new char[size]), 0});
        left_ = size;
    }
    Block& b = blocks_.back();
    char* at = b.data.get() + b.used;
    b.used += need;
    left_ -= need;
    return at;
}

void NameList::add(std::string_view prefix, std::string_view name) {
    // A worker adds a folder's names one after another: its part is stored once.
    if (lastPrefix_ == nullptr || prefixAt(lastPrefix_) != prefix) {
        const auto length = uint32_t(prefix.size());
        char* at = room(prefixHead + prefix.size());
        at[0] = prefixTag;
        std::memcpy(at + 1, &length, sizeof length);
        // An empty view may have no data at all, which memcpy must not be given.
        if (!prefix.empty()) std::memcpy(at + prefixHead, prefix.data(), prefix.size());
        lastPrefix_ = at;
    }
    char* at = room(nameHead + name.size() + 1);
    at[0] = nameTag;
    std::memcpy(at + 1, &lastPrefix_, sizeof lastPrefix_);
    if (!name.empty()) std::memcpy(at + nameHead, name.data(), name.size());
    at[nameHead + name.size()] = '\0';
    ++count_;
}

NameList::Name NameList::nameAt(const char* record) {
    const char* prefix;
    std::memcpy(&prefix, record + 1, sizeof prefix);
    return {prefixAt(prefix), record + nameHead};
}

void NameList::take(NameList&& other) {
    // Room first: the moves below then cannot fail half done. Grown as push_back
    // would: one worker's list after another is taken.
    if (blocks_.capacity() < blocks_.size() + other.blocks_.size())
        blocks_.reserve(std::max(blocks_.size() + other.blocks_.size(), 2 * blocks_.capacity()));
    blocks_.insert(blocks_.end(), std::make_move_iterator(other.blocks_.begin()),
                   std::make_move_iterator(other.blocks_.end()));
    // The last block is other's now: a new record goes in a block of its own.
    left_ = 0;
    lastPrefix_ = nullptr;
    count_ += other.count_;
    sorted_.clear();
    other = NameList{};
}

namespace {

// The order of prefix + name by unsigned bytes, as strcmp gives it of the two
// put together.
int compareNames(const NameList::Name& a, const NameList::Name& b) {
    if (a.prefix.data() == b.prefix.data()) return std::strcmp(a.name, b.name);
    const size_t la = a.prefix.size(), lb = b.prefix.size();
    if (int c = std::memcmp(a.prefix.data(), b.prefix.data(), std::min(la, lb)); c != 0) return c;
    if (la == lb) return std::strcmp(a.name, b.name);
    // The shorter prefix's name goes on against the rest of the longer prefix
    // (which holds no NUL), then against the other name.
    const bool aShorter = la < lb;
    const NameList::Name& s = aShorter ? a : b;
    const NameList::Name& l = aShorter ? b : a;
    const size_t rest = (aShorter ? lb : la) - (aShorter ? la : lb);
    int c = std::strncmp(s.name, l.prefix.data() + s.prefix.size(), rest);
    if (c == 0) c = std::strcmp(s.name + rest, l.name);
    return aShorter ? c : -c;
}

}  // namespace

void NameList::sortUnique() {
    sorted_.clear();
    sorted_.reserve(count_);
    for (const Block& b : blocks_) {
        for (size_t off = 0; off < b.used;) {
            const char* record = b.data.get() + off;
            if (record[0] == prefixTag) {
                off += prefixHead + prefixAt(record).size();
            } else {
                sorted_.push_back(record);
                off += nameHead + std::strlen(record + nameHead) + 1;
            }
        }
    }
    std::sort(sorted_.begin(), sorted_.end(),
              [](const char* a, const char* b) { return compareNames(nameAt(a), nameAt(b)) < 0; });
    sorted_.erase(
        std::unique(sorted_.begin(), sorted_.end(),
                    [](const char* a, const char* b) { return compareNames(nameAt(a), nameAt(b)) == 0; }),
        sorted_.end());
    count_ = sorted_.size();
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
                if (!writeAll(fd, buf, used)) return false;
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
    for (size_t i = 0; i < matches.size(); ++i) {
        const NameList::Name n = matches[i];
        if (!put("File ", 5) || !put(n.prefix.data(), n.prefix.size()) || !put(n.name, std::strlen(n.name)) ||
            !put(":\r\n", 3))
            return false;
    }
    return used == 0 || writeAll(fd, buf, used);
}

}  // namespace grep
