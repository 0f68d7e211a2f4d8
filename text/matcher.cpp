#include "text/matcher.h"

#include <algorithm>

#include "text/chars.h"
#include "text/cp437.h"
#include "text/scan.h"
#include "text/utf8.h"

namespace text {

namespace {

// How common a byte is in text and source code; 0 = rarest.
struct Ranks {
    uint8_t rank[256];
};

constexpr Ranks makeRanks() {
    Ranks t{};
    // Most common first; what is not listed counts as rarest.
    const char order[] =
        " etainosrlcdu_hmpf\n\tgbyvwk(),;.*=x0-1/>\"<2:ETSAIRNOCLD+#PMq[]{}&3zjF48G5B69U7HV!"
        "WKYXJZQ%'|\\?@$^~`\r";
    int n = int(sizeof order) - 1;
    for (int i = 0; i < n; ++i) t.rank[uint8_t(order[i])] = uint8_t(n + 1 - i);
    return t;
}

constexpr Ranks ranks = makeRanks();

struct CharTables {
    bool word[256];
};

const CharTables& charTables() {
    static const CharTables t = [] {
        CharTables c{};
        for (int b = 0; b < 256; ++b) c.word[b] = isCp437WordByte(uint8_t(b));
        return c;
    }();
    return t;
}

// The values a filter byte takes, two that differ only in bit 20h merged into one.
bool makeFilterByte(std::vector<uint8_t> values, Needle::FilterByte& out, unsigned& rank) {
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    out = {};
    rank = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        uint8_t v = values[i];
        uint8_t fold = 0;
        if (!(v & 0x20) && std::binary_search(values.begin(), values.end(), uint8_t(v | 0x20))) {
            fold = 0x20;
        } else if ((v & 0x20) && std::binary_search(values.begin(), values.end(), uint8_t(v & ~0x20))) {
            continue;  // taken with its partner
        }
        if (out.count == 3) return false;
        out.values[out.count] = uint8_t(v | fold);
        out.folds[out.count] = fold;
        ++out.count;
        rank += ranks.rank[v] + (fold ? ranks.rank[v | fold] + 1u : 0u);
    }
    return out.count > 0;
}

Needle makeNeedle(std::vector<Needle::Unit> units, bool raw) {
    Needle n;
    n.rawCp437 = raw;
    n.units = std::move(units);
    n.fixed = true;
    for (Needle::Unit& u : n.units) {
        u.minLength = u.maxLength = u.forms.front().size();
        for (const std::string& f : u.forms) {
            u.minLength = std::min(u.minLength, f.size());
            u.maxLength = std::max(u.maxLength, f.size());
        }
        n.minLength += u.minLength;
        n.maxLength += u.maxLength;
        if (u.forms.size() != 1)
            n.fixed = false;
        else
            n.fixedText += u.forms.front();
        u.single = u.maxLength == 1;
        for (const std::string& f : u.forms)
            if (f.size() == 1) u.accepts[uint8_t(f[0])] = true;
    }

    // Filter bytes at a fixed distance: within a run of units whose forms all have
    // one length, and the first byte of the unit after such a run.
    // A run may also begin with the last byte of the unit before it, when that
    // unit's forms differ in length: "static" under ignore case pairs the s
    // (s, S or the end of the long s) with the c.
    struct Place {
        size_t unit, byte, offset;  // offset: from the byte before the run's first unit
        bool before;
        Needle::FilterByte filter;
        unsigned rank;
    };
    bool chosen = false;
    unsigned bestScore = ~0u;
    for (size_t s = 0; s < n.units.size(); ++s) {
        if (s > 0 && n.units[s - 1].minLength == n.units[s - 1].maxLength) continue;  // inside a run
        std::vector<Place> places;
        if (s > 0) {
            std::vector<uint8_t> values;
            for (const std::string& f : n.units[s - 1].forms) values.push_back(uint8_t(f.back()));
            Place p{s, 0, 0, true, {}, 0};
            if (makeFilterByte(values, p.filter, p.rank)) places.push_back(p);
        }
        size_t offset = 1;
        for (size_t u = s; u < n.units.size(); ++u) {
            const Needle::Unit& unit = n.units[u];
            bool uniform = unit.minLength == unit.maxLength;
            size_t bytes = uniform ? unit.minLength : 1;
            for (size_t k = 0; k < bytes; ++k) {
                std::vector<uint8_t> values;
                for (const std::string& f : unit.forms) values.push_back(uint8_t(f[k]));
                Place p{u, k, offset + k, false, {}, 0};
                if (makeFilterByte(values, p.filter, p.rank)) places.push_back(p);
            }
            if (!uniform) break;
            offset += unit.minLength;
        }
        if (places.empty()) continue;
        // The rarest place, then the rarest other one (of another value where the
        // ranks tie: "aa" filters nothing new).
        size_t a = 0;
        for (size_t i = 1; i < places.size(); ++i)
            if (places[i].rank < places[a].rank) a = i;
        size_t b = a;
        for (size_t i = 0; i < places.size(); ++i) {
            if (i == a) continue;
            bool sameAsA = places[i].filter.values[0] == places[a].filter.values[0];
            bool bSameAsA = b != a && places[b].filter.values[0] == places[a].filter.values[0];
            if (b == a || places[i].rank < places[b].rank ||
                (places[i].rank == places[b].rank && bSameAsA && !sameAsA))
                b = i;
        }
        unsigned score = places[a].rank + (b == a ? 400u : places[b].rank);
        if (chosen && score >= bestScore) continue;
        chosen = true;
        bestScore = score;
        const Place& lo = places[a].offset <= places[b].offset ? places[a] : places[b];
        const Place& hi = places[a].offset <= places[b].offset ? places[b] : places[a];
        n.anchorUnit = lo.unit;
        n.anchorByte = lo.byte;
        n.anchorBefore = lo.before;
        n.first = lo.filter;
        n.second = hi.filter;
        n.distance = hi.offset - lo.offset;
    }
    for (size_t u = 0; u < n.anchorUnit; ++u) {
        n.anchorMinPrefix += n.units[u].minLength;
        n.anchorMaxPrefix += n.units[u].maxLength;
    }
    if (n.anchorBefore) {
        // The anchor is the last byte of the unit before: one byte back.
        n.anchorMinPrefix -= 1;
        n.anchorMaxPrefix -= 1;
    } else {
        n.anchorMinPrefix += n.anchorByte;
        n.anchorMaxPrefix += n.anchorByte;
    }
    return n;
}

}  // namespace

SimdLevel bestSimdLevel() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return SimdLevel::avx2;
    return SimdLevel::sse2;
#else
    return SimdLevel::scalar;
#endif
}

Matcher::Matcher(std::string_view cp437Text, MatchOptions options)
    : options_(options), level_(bestSimdLevel()) {
    if (cp437Text.empty()) return;
    std::vector<Needle::Unit> utf8Units, rawUnits;
    bool high = false;
    for (char ch : cp437Text) {
        uint8_t b = uint8_t(ch);
        high = high || b >= 0x80;
        Needle::Unit u, r;
        std::vector<char32_t> variants =
            options.ignoreCase ? caseVariants(cp437ToUnicode(b)) : std::vector<char32_t>{cp437ToUnicode(b)};
        for (char32_t c : variants) {
            std::string form;
            appendUtf8(form, c);
            u.forms.push_back(form);
        }
        if (options.ignoreCase) {
            for (int x = 0; x < 256; ++x)
                if (foldCp437Byte(uint8_t(x)) == foldCp437Byte(b)) r.forms.push_back(std::string(1, char(x)));
        } else {
            r.forms.push_back(std::string(1, char(b)));
        }
        utf8Units.push_back(std::move(u));
        rawUnits.push_back(std::move(r));
    }
    needles_.push_back(makeNeedle(std::move(utf8Units), false));
    // Plain ASCII reads the same both ways.
    if (high) needles_.push_back(makeNeedle(std::move(rawUnits), true));
    for (const Needle& n : needles_) longest_ = std::max(longest_, n.maxLength);
}

Match Matcher::findNeedle(const Needle& n, const uint8_t* data, size_t size, size_t from, size_t to,
                          SimdLevel level) const {
    // Anchors whose match could start in [from, to) and whose filter bytes lie in data.
    if (size < n.minLength || from >= to) return {};
    size_t lo = from + n.anchorMinPrefix;
    // size >= minLength, and the bytes from the anchor on (the second filter byte
    // among them) take at least minLength - anchorMinPrefix.
    size_t hi = std::min(to + n.anchorMaxPrefix, size - (n.minLength - n.anchorMinPrefix) + 1);
    if (lo >= hi) return {};
    const bool* word = charTables().word;
    const Verifier verify{n, data, size, from, to, options_.wholeWord, word};
    Match m;
    switch (level) {
#if defined(__x86_64__) || defined(__i386__)
    case SimdLevel::avx2: m = scanAvx2(n, data, size, lo, hi, from, to, options_.wholeWord, word); break;
    case SimdLevel::sse2: m = scanVector<Sse2>(n, data, lo, hi, verify); break;
#endif
    default: m = scanScalar(n, data, lo, hi, verify);
    }
    if (!m.found() || n.anchorMinPrefix == n.anchorMaxPrefix) return m;
    // Forms of different lengths before the anchor: a later anchor may still
    // belong to a match that starts earlier.
    size_t anchor = m.offset + n.anchorMinPrefix;  // at least this; find the real one below
    size_t last = std::min(hi, m.offset + n.anchorMaxPrefix + 1);
    for (size_t p = anchor; p < last; ++p) {
        Match other = verify(p);
        if (other.found() && other.offset < m.offset) m = other;
    }
    return m;
}

Match Matcher::findIn(const uint8_t* data, size_t size, size_t from, size_t to, SimdLevel level) const {
    Match best;
    for (const Needle& n : needles_) {
        Match m = findNeedle(n, data, size, from, to, level);
        if (m.found() && (!best.found() || m.offset < best.offset)) best = m;
        // A later form can only win with an earlier start.
        if (best.found()) to = best.offset;
    }
    return best;
}

Match Matcher::findIn(const uint8_t* data, size_t size, size_t from, size_t to) const {
    return findIn(data, size, from, to, level_);
}

Match Matcher::find(std::string_view data, size_t from) const {
    return findIn(reinterpret_cast<const uint8_t*>(data.data()), data.size(), from, data.size());
}

bool wordCharBefore(const uint8_t* data, size_t size, size_t at) {
    (void)size;
    return wordCharBeforeIn(data, at, charTables().word);
}

bool wordCharAt(const uint8_t* data, size_t size, size_t at) {
    return wordCharAtIn(data, size, at, charTables().word);
}

}  // namespace text
