// The matcher's scan: the generic SIMD substring search. Two filter bytes of
// the needle, `distance` apart, are compared at every position of a vector at
// once; only a position where both pass is a candidate, and the Verifier
// checks it in full. One template over the vector width, and a scalar loop
// for what is shorter than a vector. Internal to text/: each translation unit
// that includes it gets its own copy, so the AVX2 one can be compiled for
// AVX2 alone.
//
// The preconditions are asserts: free in a release build, where this is the
// hot loop.
#pragma once

#include <cassert>
#include <cstring>

#include "text/chars.h"
#include "text/matcher.h"
#include "text/utf8.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace text {

// The AVX2 scan, in a translation unit of its own (see the file comment).
Match scanAvx2(const Needle& n, const uint8_t* data, size_t size, size_t lo, size_t hi, size_t from,
               size_t to, bool wholeWord, const bool* cp437Word);

namespace {

inline bool wordCharBeforeIn(const uint8_t* data, size_t at, const bool* cp437Word) {
    if (at == 0) return false;
    uint8_t b = data[at - 1];
    if (b < 0x80) return cp437Word[b];
    Decoded d = decodeUtf8Before(data, at);
    return d.length != 0 ? isWordChar(d.codePoint) : cp437Word[b];
}

inline bool wordCharAtIn(const uint8_t* data, size_t size, size_t at, const bool* cp437Word) {
    if (at >= size) return false;
    uint8_t b = data[at];
    if (b < 0x80) return cp437Word[b];
    Decoded d = decodeUtf8(data, size, at);
    return d.length != 0 ? isWordChar(d.codePoint) : cp437Word[b];
}

// The bytes of a match must be those of one of each unit's forms, in order.
struct Verifier {
    const Needle& n;
    const uint8_t* data;
    size_t size;
    size_t from, to;
    bool wholeWord;
    const bool* cp437Word;  // isCp437WordByte for the 256 bytes

    bool wordBefore(size_t at) const { return wordCharBeforeIn(data, at, cp437Word); }
    bool wordAt(size_t at) const { return wordCharAtIn(data, size, at, cp437Word); }

    // The match whose anchor byte is data[p], if there is one. A whole-string
    // needle is rejected here, inline; the rest is done out of the hot loop.
    Match operator()(size_t p) const {
        if (n.fixed) {
            assert(p >= n.anchorMinPrefix);
            size_t start = p - n.anchorMinPrefix;
            size_t length = n.fixedText.size();
            if (length > size - start || std::memcmp(data + start, n.fixedText.data(), length) != 0)
                return {};
            return accept(start, start + length);
        }
        return general(p);
    }

    __attribute__((noinline)) Match general(size_t p) const {
        Match none;
        const size_t unitStart = n.anchorBefore ? p + 1 : p - n.anchorByte;
        size_t end = unitStart;
        for (size_t u = n.anchorUnit; u < n.units.size(); ++u) {
            const Needle::Unit& unit = n.units[u];
            if (unit.single) {
                if (end >= size || !unit.accepts[data[end]]) return none;
                ++end;
                continue;
            }
            bool ok = false;
            for (const std::string& f : unit.forms) {
                if (f.size() <= size - end && std::memcmp(data + end, f.data(), f.size()) == 0) {
                    end += f.size();
                    ok = true;
                    break;
                }
            }
            if (!ok) return none;
        }
        size_t start = unitStart;
        for (size_t u = n.anchorUnit; u-- > 0;) {
            const Needle::Unit& unit = n.units[u];
            if (unit.single) {
                if (start == 0 || !unit.accepts[data[start - 1]]) return none;
                --start;
                continue;
            }
            bool ok = false;
            for (const std::string& f : unit.forms) {
                if (f.size() <= start && std::memcmp(data + start - f.size(), f.data(), f.size()) == 0) {
                    start -= f.size();
                    ok = true;
                    break;
                }
            }
            if (!ok) return none;
        }
        return accept(start, end);
    }

    __attribute__((noinline)) Match accept(size_t start, size_t end) const {
        Match none;
        if (start < from || start >= to) return none;
        if (n.rawCp437) {
            for (size_t i = start; i < end; ++i)
                if (data[i] >= 0x80 && inUtf8Sequence(data, size, i)) return none;
        }
        if (wholeWord && (wordBefore(start) || wordAt(end))) return none;
        Match m;
        m.offset = start;
        m.length = end - start;
        m.rawCp437 = n.rawCp437;
        return m;
    }
};

inline bool passesScalar(const Needle::FilterByte& f, uint8_t b) {
    for (int i = 0; i < f.count; ++i)
        if (uint8_t(b | f.folds[i]) == f.values[i]) return true;
    return false;
}

// Anchors in [lo, hi), in order, each tried by the filter bytes then verified.
inline Match scanScalar(const Needle& n, const uint8_t* data, size_t lo, size_t hi, const Verifier& verify) {
    assert(lo <= hi && hi + n.distance <= verify.size);  // the second filter byte lies in data
    for (size_t p = lo; p < hi; ++p) {
        if (passesScalar(n.first, data[p]) && passesScalar(n.second, data[p + n.distance])) {
            Match m = verify(p);
            if (m.found()) return m;
        }
    }
    return {};
}

#if defined(__x86_64__) || defined(__i386__)

struct Sse2 {
    using Reg = __m128i;
    static constexpr size_t width = 16;
    static Reg load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static Reg splat(uint8_t b) { return _mm_set1_epi8(char(b)); }
    static Reg bitOr(Reg a, Reg b) { return _mm_or_si128(a, b); }
    static Reg bitAnd(Reg a, Reg b) { return _mm_and_si128(a, b); }
    static Reg equal(Reg a, Reg b) { return _mm_cmpeq_epi8(a, b); }
    static uint32_t bits(Reg a) { return uint32_t(_mm_movemask_epi8(a)); }
};

#ifdef __AVX2__
struct Avx2 {
    using Reg = __m256i;
    static constexpr size_t width = 32;
    static Reg load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static Reg splat(uint8_t b) { return _mm256_set1_epi8(char(b)); }
    static Reg bitOr(Reg a, Reg b) { return _mm256_or_si256(a, b); }
    static Reg bitAnd(Reg a, Reg b) { return _mm256_and_si256(a, b); }
    static Reg equal(Reg a, Reg b) { return _mm256_cmpeq_epi8(a, b); }
    static uint32_t bits(Reg a) { return uint32_t(_mm256_movemask_epi8(a)); }
};
#endif

// `one`: a single value (the usual case), so the loop holds no test of the count.
template <class V, bool one>
struct VectorFilter {
    typename V::Reg values[3], folds[3];
    int count;
    explicit VectorFilter(const Needle::FilterByte& f) : count(one ? 1 : f.count) {
        for (int i = 0; i < 3; ++i) {
            values[i] = V::splat(f.values[i < f.count ? i : 0]);
            folds[i] = V::splat(f.folds[i < f.count ? i : 0]);
        }
    }
    typename V::Reg at(const uint8_t* p) const {
        typename V::Reg x = V::load(p);
        typename V::Reg m = V::equal(V::bitOr(x, folds[0]), values[0]);
        if (one) return m;
        if (count > 1) m = V::bitOr(m, V::equal(V::bitOr(x, folds[1]), values[1]));
        if (count > 2) m = V::bitOr(m, V::equal(V::bitOr(x, folds[2]), values[2]));
        return m;
    }
};

template <class V>
inline Match verifyBits(const Verifier& verify, size_t base, uint32_t mask) {
    while (mask != 0) {
        Match m = verify(base + size_t(__builtin_ctz(mask)));
        if (m.found()) return m;
        mask &= mask - 1;
    }
    return {};
}

// The vector scan: bit k of a round's mask is anchor s + k passing both filter
// bytes. Two vectors a round, so a rare text costs one test for both.
template <class V, bool one>
Match scanVectorOf(const Needle& n, const uint8_t* data, size_t lo, size_t hi, const Verifier& verify) {
    constexpr size_t w = V::width;
    const VectorFilter<V, one> first(n.first), second(n.second);
    const uint8_t* p2 = data + n.distance;
    auto maskAt = [&](size_t s) { return V::bits(V::bitAnd(first.at(data + s), second.at(p2 + s))); };
    size_t s = lo;
    for (; s + 2 * w <= hi; s += 2 * w) {
        uint32_t a = maskAt(s), b = maskAt(s + w);
        if ((a | b) != 0) {
            Match m = verifyBits<V>(verify, s, a);
            if (m.found()) return m;
            m = verifyBits<V>(verify, s + w, b);
            if (m.found()) return m;
        }
    }
    for (; s + w <= hi; s += w) {
        if (uint32_t a = maskAt(s)) {
            Match m = verifyBits<V>(verify, s, a);
            if (m.found()) return m;
        }
    }
    if (s < hi) {
        // The last vector overlaps the one before; the anchors already tried drop out.
        size_t base = hi - w;
        uint32_t mask = maskAt(base) & ~uint32_t((uint64_t(1) << (s - base)) - 1);
        return verifyBits<V>(verify, base, mask);
    }
    return {};
}

template <class V>
Match scanVector(const Needle& n, const uint8_t* data, size_t lo, size_t hi, const Verifier& verify) {
    assert(lo <= hi && hi + n.distance <= verify.size);  // every load lies in data
    if (hi - lo < V::width) return scanScalar(n, data, lo, hi, verify);
    if (n.first.count == 1 && n.second.count == 1) return scanVectorOf<V, true>(n, data, lo, hi, verify);
    return scanVectorOf<V, false>(n, data, lo, hi, verify);
}

#endif

}  // namespace
}  // namespace text
