// What grep.com prints: the "File x:" lines of the files that matched and the
// messages about the rest.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace grep {

// The system's text for an error number: errno on POSIX, GetLastError's on Windows.
std::string errorText(int err);

// Writes all of it to fd, as the system does (listing_posix.cpp, listing_windows.cpp).
bool writeAll(int fd, const char* data, size_t length);

// Names packed one after another in blocks, each folder's part once for the
// names after it: as a std::string each, a list of tens of thousands of names
// took some 100 bytes a name; whole, with a pointer each, 41; so, 21.
class NameList {
public:
    // A listed name: prefix followed by name (neither holds a NUL).
    struct Name {
        std::string_view prefix;
        const char* name;  // NUL-terminated
    };

    // Stores prefix followed by name (neither holds a NUL).
    void add(std::string_view prefix, std::string_view name);
    void take(NameList&& other);
    // Sorted by bytes, each once; only then are the names listed below.
    void sortUnique();

    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    Name operator[](size_t i) const { return nameAt(sorted_[i]); }

private:
    struct Block {
        std::unique_ptr<char[]> data;
        size_t used = 0;
    };
    // Room for a record of `need` bytes, in the last block or a new one.
    char* room(size_t need);
    static Name nameAt(const char* record);

    std::vector<Block> blocks_;
    size_t left_ = 0;                   // room left in the last block
    const char* lastPrefix_ = nullptr;  // the last prefix record stored
    size_t count_ = 0;
    std::vector<const char*> sorted_;  // the name records, once sorted
};

// Matches and problems as one worker finds them; merged and put in order at the end.
struct Listing {
    NameList matches;                   // names as reached from here
    std::vector<std::string> problems;  // one line each, without the line end

    // A line feed would end the list line early and let the rest of the name pass
    // for a line of its own: such a name is reported instead of listed.
    void match(std::string_view prefix, std::string_view name);
    void problem(const std::string& name, int err);  // "" is the current folder

    void take(Listing&& other);
    // Sorted, each once: the order does not depend on the workers.
    void finish();
};

// Writes the list to fd as grep.com gives it, a piece at a time: a long list
// needs no second copy in memory. False when a write failed (errno says why).
bool writeLines(int fd, const NameList& matches);

}  // namespace grep
