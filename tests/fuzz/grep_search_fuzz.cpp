// The shared literal matcher, grep.com's file reader and its name wildcards
// against plain reference versions: the same answer for every input.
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

#include "tests/text/reference_matcher.h"
#include "text/matcher.h"
#include "tools/grep/search.h"
#include "tools/grep/wildcard.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "grep search: %s\n", what);
    std::abort();
}

// The length of the character at name[i]: a whole well-formed UTF-8 sequence
// (no overlong form, surrogate or value past U+10FFFF), else one byte.
size_t charLength(std::string_view name, size_t i) {
    uint8_t c = static_cast<uint8_t>(name[i]);
    size_t len = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 1;
    if (len == 1 || i + len > name.size()) return 1;
    uint32_t cp = c & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) {
        uint8_t b = static_cast<uint8_t>(name[i + k]);
        if ((b & 0xC0) != 0x80) return 1;
        cp = (cp << 6) | (b & 0x3F);
    }
    static const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < smallest[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 1;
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

void checkSearch(std::string_view t, bool ignoreCase, bool wholeWord, const uint8_t* data, size_t size,
                 const uint8_t* sizes, size_t sizeCount) {
    const text::MatchOptions options{ignoreCase, wholeWord};
    const text::Matcher matcher(t, options);
    std::string_view all(reinterpret_cast<const char*>(data), size);
    size_t wantLength = 0;
    // The search must hold from any start.
    size_t from = sizeCount && size ? sizes[0] % size : 0;
    size_t want = texttest::referenceFind(t, options, all, wantLength);
    size_t wantLengthFrom = 0;
    size_t wantFrom = texttest::referenceFind(t, options, all, wantLengthFrom, from);
    for (text::SimdLevel level : {text::SimdLevel::scalar, text::SimdLevel::sse2, text::SimdLevel::avx2}) {
        if (static_cast<int>(level) > static_cast<int>(text::bestSimdLevel())) continue;
        text::Match got = matcher.findIn(data, size, 0, size, level);
        if (got.offset != want || (got.found() && got.length != wantLength))
            fail("first match differs at a vector level");
        got = matcher.findIn(data, size, from, size, level);
        if (got.offset != wantFrom || (got.found() && got.length != wantLengthFrom))
            fail("first match from a start differs at a vector level");
    }

    // The file reader.
    for (bool shortReadEnds : {false, true}) {
        Chunks chunks{data, size, 0, sizes, sizeCount};
        grep::Scanner scanner(matcher, 64);
        grep::Scanner::Result result = scanner.scan(readChunk, &chunks, shortReadEnds);
        // What the reader saw: up to the end, or with shortReadEnds up to the
        // first read shorter than asked.
        size_t first = chunks.firstRead;
        bool binary = first > 0 && std::memchr(data, 0, first) != nullptr;
        grep::Scanner::Result expect;
        if (binary) {
            expect = grep::Scanner::Result::binary;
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
            size_t ignored = 0;
            bool found = texttest::referenceFind(t, options, all.substr(0, seen), ignored) != text::npos;
            expect = found ? grep::Scanner::Result::match : grep::Scanner::Result::noMatch;
        }
        if (result != expect)
            fail(shortReadEnds ? "file reader (short reads end) differs" : "file reader differs");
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
        if (grep::wildcardMatch(text, name) != naiveWildcard(text, name)) fail("wildcard match differs");
        return 0;
    }
    // The data is searched as it is; the read sizes come from its own bytes.
    checkSearch(text, flags & 1, flags & 2, rest, restSize, rest, restSize > 16 ? 16 : restSize);
    return 0;
}
