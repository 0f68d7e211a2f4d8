// The literal matcher of grep.com and q.exe: one search text, found in its UTF-8
// form and as raw CP437 bytes, with the one word rule and the one case rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace text {

constexpr size_t npos = size_t(-1);

struct MatchOptions {
    bool ignoreCase = false;  // Unicode simple case folding, for the UTF-8 form and the raw CP437 bytes
    bool wholeWord = false;   // the one word rule: letters, digits, marks, '_' (L*, N*, M*, Pc)
};

struct Match {
    size_t offset = npos;   // npos: no match
    size_t length = 0;      // bytes of data matched
    bool rawCp437 = false;  // matched the raw CP437 bytes of the text rather than its UTF-8 form
    bool found() const { return offset != npos; }
};

enum class SimdLevel { scalar, sse2, avx2 };

// The widest level this processor runs.
SimdLevel bestSimdLevel();

// One form of the text (UTF-8 or raw CP437) as a sequence of characters, each
// a set of byte strings that may stand for it (its case variants under ignore
// case). Two bytes at a fixed distance from each other, the rarest the form
// allows, filter the candidates of the vector scan.
struct Needle {
    struct Unit {
        std::vector<std::string> forms;
        size_t minLength = 0, maxLength = 0;
        bool single = false;  // every form one byte: `accepts` tells them
        bool accepts[256] = {};
    };
    std::vector<Unit> units;
    bool rawCp437 = false;  // its bytes from 80h up must not belong to a UTF-8 sequence of the data
    size_t minLength = 0, maxLength = 0;
    // Filter: the byte at anchorByte of unit anchorUnit (with anchorBefore, the
    // last byte of the unit before it, whose forms differ in length), and the
    // one `distance` bytes after it. Each takes up to three values; where a
    // value has a fold bit, (byte | fold) == value.
    struct FilterByte {
        uint8_t values[3] = {0, 0, 0};
        uint8_t folds[3] = {0, 0, 0};
        int count = 0;
    };
    size_t anchorUnit = 0, anchorByte = 0;
    bool anchorBefore = false;
    size_t distance = 0;
    FilterByte first, second;
    size_t anchorMinPrefix = 0, anchorMaxPrefix = 0;  // bytes from a match's start to the anchor byte
    // When every unit has one form: the whole needle as one string, compared at once.
    bool fixed = false;
    std::string fixedText;
};

class Matcher {
public:
    // `cp437Text` is the search text as the front end holds it: bytes in code page 437.
    Matcher(std::string_view cp437Text, MatchOptions options);
    // The first match that starts at or after `from` in `data` (earliest start wins; the UTF-8
    // form and the raw bytes both count). Word edges are judged on the bytes around the match
    // in `data`, so a search from the middle of a buffer sees the real neighbours.
    Match find(std::string_view data, size_t from = 0) const;

    // For a scan in blocks: the first match whose start lies in [from, to) and that
    // ends within `size`; the bytes of data[0, size) around it count as its neighbours
    // and the ends of data as the ends of the text. A block reader keeps
    // contextBefore() bytes before `from` and stops `to` longestMatch() +
    // contextAfter() before the end of what it has read, until the end of the file.
    Match findIn(const uint8_t* data, size_t size, size_t from, size_t to) const;
    Match findIn(const uint8_t* data, size_t size, size_t from, size_t to, SimdLevel level) const;

    size_t longestMatch() const { return longest_; }
    static constexpr size_t contextBefore() { return 4; }
    static constexpr size_t contextAfter() { return 4; }
    bool empty() const { return needles_.empty(); }
    const std::vector<Needle>& needles() const { return needles_; }
    const MatchOptions& options() const { return options_; }

private:
    Match findNeedle(const Needle& n, const uint8_t* data, size_t size, size_t from, size_t to,
                     SimdLevel level) const;

    MatchOptions options_;
    std::vector<Needle> needles_;  // UTF-8 form first
    size_t longest_ = 0;
    SimdLevel level_;
};

// Whether the character that ends just before data[at], and the one that starts
// there, are word characters by the one rule (a byte not part of a UTF-8
// sequence by its CP437 character). The ends of data count as no word character.
bool wordCharBefore(const uint8_t* data, size_t size, size_t at);
bool wordCharAt(const uint8_t* data, size_t size, size_t at);

}  // namespace text
