// Writes text/unicode_tables.inc, the tables text/unicode_tables.cpp looks
// the three properties up in, from libutf8proc (make unicode-tables). Run it
// again when libutf8proc's Unicode version changes: a test compares every
// code point.
#include <cstdio>
#include <vector>

#include "text/unicode_props.h"

namespace {

struct Range {
    char32_t first, last;
    int value;
};

// Runs of equal value that differ from `usual`, over every code point from 80h.
template <typename F>
std::vector<Range> runs(F property, int usual) {
    std::vector<Range> out;
    for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
        int v = (c >= 0xD800 && c <= 0xDFFF) ? usual : property(c);
        if (v == usual) continue;
        if (!out.empty() && out.back().last + 1 == c && out.back().value == v)
            out.back().last = c;
        else
            out.push_back({c, c, v});
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: unicode_tables_gen OUTPUT\n");
        return 2;
    }
    FILE* f = std::fopen(argv[1], "w");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    using text::unicode::CharClass;
    std::fprintf(f, "// Made by text/unicode_tables_gen.cpp from libutf8proc; do not edit.\n");
    auto classes = runs([](char32_t c) { return int(text::unicode::charClass(c)); }, int(CharClass::other));
    std::fprintf(f, "constexpr Range classRanges[] = {\n");
    for (auto& r : classes) std::fprintf(f, "    {0x%X, 0x%X, %d},\n", unsigned(r.first), unsigned(r.last), r.value);
    std::fprintf(f, "};\n");
    auto widths = runs([](char32_t c) { return text::unicode::width(c); }, 1);
    std::fprintf(f, "constexpr Range widthRanges[] = {\n");
    for (auto& r : widths) std::fprintf(f, "    {0x%X, 0x%X, %d},\n", unsigned(r.first), unsigned(r.last), r.value);
    std::fprintf(f, "};\n");
    std::fprintf(f, "constexpr Fold folds[] = {\n");
    for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        char32_t to = text::unicode::simpleFold(c);
        if (to != c) std::fprintf(f, "    {0x%X, 0x%X},\n", unsigned(c), unsigned(to));
    }
    std::fprintf(f, "};\n");
    return std::fclose(f) == 0 ? 0 : 1;
}
