// grep.com's literal search and file name wildcards against plain reference
// versions: the same answer for every input.
//
// Input: one byte of flags, a length byte, the search text (or the
// wildcard pattern), then the data (or the file name). The data is searched
// at every vector level this processor runs, and streamed through the
// file reader in reads of sizes the input chooses, so matches that straddle
// reads, whole-word boundaries at a read's edge and the binary test of the
// first read are all exercised.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "tools/grep/search.h"
#include "tools/grep/wildcard.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "grep search: %s\n", what);
    std::abort();
}

uint8_t lower(uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c + 32) : c; }

bool wordByte(uint8_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c >= 0x80;
}

// The first place from `from` on where the text stands in the data, by
// trying every start.
size_t naiveFind(std::string_view text, bool ignoreCase, bool wholeWord, const uint8_t* data, size_t size,
                 size_t from = 0) {
    size_t len = text.size();
    if (len == 0 || size < len) return tvgrep::npos;
    for (size_t s = from; s + len <= size; ++s) {
        bool same = true;
        for (size_t k = 0; k < len && same; ++k) {
            uint8_t a = data[s + k], b = static_cast<uint8_t>(text[k]);
            same = ignoreCase ? lower(a) == lower(b) : a == b;
        }
        if (!same) continue;
        if (wholeWord && ((s > 0 && wordByte(data[s - 1])) || (s + len < size && wordByte(data[s + len]))))
            continue;
        return s;
    }
    return tvgrep::npos;
}

// Code page 437 above 7Fh as Unicode, for the UTF-8 form of a search text.
const char32_t highHalf[128] = {
    0xC7, 0xFC, 0xE9, 0xE2, 0xE4, 0xE0, 0xE5, 0xE7, 0xEA, 0xEB, 0xE8, 0xEF, 0xEE, 0xEC, 0xC4, 0xC5,
    0xC9, 0xE6, 0xC6, 0xF4, 0xF6, 0xF2, 0xFB, 0xF9, 0xFF, 0xD6, 0xDC, 0xA2, 0xA3, 0xA5, 0x20A7, 0x192,
    0xE1, 0xED, 0xF3, 0xFA, 0xF1, 0xD1, 0xAA, 0xBA, 0xBF, 0x2310, 0xAC, 0xBD, 0xBC, 0xA1, 0xAB, 0xBB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x3B1, 0xDF, 0x393, 0x3C0, 0x3A3, 0x3C3, 0xB5, 0x3C4, 0x3A6, 0x398, 0x3A9, 0x3B4, 0x221E, 0x3C6, 0x3B5, 0x2229,
    0x2261, 0xB1, 0x2265, 0x2264, 0x2320, 0x2321, 0xF7, 0x2248, 0xB0, 0x2219, 0xB7, 0x221A, 0x207F, 0xB2, 0x25A0, 0xA0,
};

std::string utf8Of(std::string_view text) {
    std::string out;
    for (char ch : text) {
        uint8_t b = static_cast<uint8_t>(ch);
        if (b < 0x80) {
            out.push_back(ch);
            continue;
        }
        char32_t c = highHalf[b - 0x80];
        if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        }
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    return out;
}

// The length of the character at name[i]: a whole UTF-8 sequence, else one byte.
size_t charLength(std::string_view name, size_t i) {
    uint8_t c = static_cast<uint8_t>(name[i]);
    size_t len = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 1;
    if (i + len > name.size()) return 1;
    for (size_t k = 1; k < len; ++k)
        if ((static_cast<uint8_t>(name[i + k]) & 0xC0) != 0x80) return 1;
    return len;
}

// '*' any run of characters, '?' one character, every other byte itself; by
// trying every way, remembered per (pattern, name) position.
bool naiveWildcard(std::string_view pattern, std::string_view name) {
    size_t columns = name.size() + 1;
    std::vector<int8_t> memo((pattern.size() + 1) * columns, -1);
    auto match = [&](auto& self, size_t p, size_t n) -> bool {
        int8_t& known = memo[p * columns + n];
        if (known >= 0) return known != 0;
        bool result;
        if (p == pattern.size()) {
            result = n == name.size();
        } else if (pattern[p] == '*') {
            result = false;
            for (size_t k = n;; k += charLength(name, k)) {
                if (self(self, p + 1, k)) {
                    result = true;
                    break;
                }
                if (k >= name.size()) break;
            }
        } else if (pattern[p] == '?') {
            result = n < name.size() && self(self, p + 1, n + charLength(name, n));
        } else {
            result = n < name.size() && pattern[p] == name[n] && self(self, p + 1, n + 1);
        }
        known = result ? 1 : 0;
        return result;
    };
    return match(match, 0, 0);
}

struct Chunks {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    const uint8_t* sizes;  // read sizes, used in turn
    size_t sizeCount;
    size_t turn = 0;
    size_t firstRead = 0;
    bool firstDone = false;
    size_t asked = 0;  // what the reader asks for each time
};

long readChunk(void* context, uint8_t* buf, size_t cap) {
    auto* c = static_cast<Chunks*>(context);
    c->asked = cap;
    size_t want = c->sizeCount ? static_cast<size_t>(c->sizes[c->turn++ % c->sizeCount]) * 37 + 1 : cap;
    if (want > cap) want = cap;
    if (want > c->size - c->at) want = c->size - c->at;
    std::memcpy(buf, c->data + c->at, want);
    c->at += want;
    if (!c->firstDone) {
        c->firstDone = true;
        c->firstRead = want;
    }
    return static_cast<long>(want);
}

void checkSearch(std::string_view text, bool ignoreCase, bool wholeWord, const uint8_t* data, size_t size,
                 const uint8_t* sizes, size_t sizeCount) {
    tvgrep::Needle needle = tvgrep::makeNeedle(text, ignoreCase, wholeWord);
    size_t want = naiveFind(text, ignoreCase, wholeWord, data, size);
    if (tvgrep::find(needle, data, size) != want) fail("first match differs at the best level");
    size_t len = text.size();
    if (size >= len) {
        for (tvgrep::SimdLevel level : {tvgrep::SimdLevel::scalar, tvgrep::SimdLevel::sse2, tvgrep::SimdLevel::avx2}) {
            if (static_cast<int>(level) > static_cast<int>(tvgrep::bestSimdLevel())) continue;
            // The search must hold from any start.
            size_t from = sizeCount ? sizes[0] % (size - len + 1) : 0;
            size_t got = tvgrep::find(needle, data, size, from, size - len + 1, level);
            size_t expect = naiveFind(text, ignoreCase, wholeWord, data, size, from);
            if (got != expect) fail("first match from a start differs at a vector level");
        }
    }

    // The file reader, with every needle the search text stands for.
    std::string utf8 = utf8Of(text);
    for (bool shortReadEnds : {false, true}) {
        Chunks chunks{data, size, 0, sizes, sizeCount};
        tvgrep::Scanner scanner(tvgrep::needlesFor(text, ignoreCase, wholeWord), 64);
        tvgrep::Scanner::Result result = scanner.scan(readChunk, &chunks, shortReadEnds);
        // What the reader saw: up to the end, or with shortReadEnds up to the
        // first read shorter than asked.
        size_t first = chunks.firstRead;
        bool binary = first > 0 && std::memchr(data, 0, first) != nullptr;
        tvgrep::Scanner::Result expect;
        if (binary) {
            expect = tvgrep::Scanner::Result::binary;
        } else {
            size_t seen = size;
            if (shortReadEnds) {
                // Replay the read sizes to find where the reader stopped.
                Chunks replay{data, size, 0, sizes, sizeCount};
                std::vector<uint8_t> scratch(chunks.asked);
                for (;;) {
                    long got = readChunk(&replay, scratch.data(), chunks.asked);
                    if (static_cast<size_t>(got) < chunks.asked) break;
                }
                seen = replay.at;
            }
            bool found = naiveFind(text, ignoreCase, wholeWord, data, seen) != tvgrep::npos ||
                         (utf8 != text && naiveFind(utf8, ignoreCase, wholeWord, data, seen) != tvgrep::npos);
            expect = found ? tvgrep::Scanner::Result::match : tvgrep::Scanner::Result::noMatch;
        }
        if (result != expect) fail(shortReadEnds ? "file reader (short reads end) differs" : "file reader differs");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    uint8_t flags = data[0];
    size_t textLength = data[1] % 24 + 1;
    if (size < 2 + textLength) return 0;
    std::string_view text(reinterpret_cast<const char*>(data + 2), textLength);
    const uint8_t* rest = data + 2 + textLength;
    size_t restSize = size - 2 - textLength;

    if (flags & 0x80) {
        std::string_view name(reinterpret_cast<const char*>(rest), restSize > 200 ? 200 : restSize);
        if (tvgrep::wildcardMatch(text, name) != naiveWildcard(text, name)) fail("wildcard match differs");
        return 0;
    }
    // The data is searched as it is; the read sizes come from its own bytes.
    checkSearch(text, flags & 1, flags & 2, rest, restSize, rest, restSize > 16 ? 16 : restSize);
    return 0;
}
