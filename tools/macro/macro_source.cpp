/*
 * Builds the one-line macro source and takes it apart again. parseMacroSource reads the head from
 * left to right, then finds the end of the line from the right and splits what lies between at the
 * separators; since texts are not escaped, the positions of the separators alone decide where a
 * text ends. Failures go through fail, which records a byte offset and a message and returns
 * false.
 */
#include "macro_source.h"

#include <vector>

namespace tvmacro {

namespace {

// The key name the front ends write; the reader takes any.
constexpr std::string_view kKeyName = "@0";
constexpr std::string_view kMacroBegin = "MacroBegin";
constexpr std::string_view kFindReplace = "FindReplace";
constexpr std::string_view kFind = "Find";
constexpr std::string_view kOpen = " \"";
constexpr std::string_view kSeparator = "\" Return \"";
constexpr std::string_view kEnd = "\" Return";

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isTrailing(char c) { return isBlank(c) || c == '\r' || c == '\n'; }

bool fail(SourceError& error, size_t offset, std::string message) {
    error.offset = offset;
    error.message = std::move(message);
    return false;
}

// The word starting at pos (up to the next blank or tab or the end).
std::string_view wordAt(std::string_view s, size_t pos) {
    size_t end = pos;
    while (end < s.size() && !isBlank(s[end])) ++end;
    return s.substr(pos, end - pos);
}

// Every start of the separator in s, overlapping ones included.
std::vector<size_t> separators(std::string_view s) {
    std::vector<size_t> found;
    // The separator begins and ends with a quote, so two can share one: `" Return " Return "` has
    // starts at 0 and 9. Stepping by one finds both, where stepping past the match would hide an
    // ambiguous split.
    for (size_t p = s.find(kSeparator); p != std::string_view::npos; p = s.find(kSeparator, p + 1))
        found.push_back(p);
    return found;
}

// A word ends only at a blank or tab, so it may hold a line feed or an escape; those come out as
// \x0A and \x1B, which keeps the message on one line.
std::string quoted(std::string_view word) {
    std::string out = "\"";
    for (char c : word) {
        auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) {
            static const char hex[] = "0123456789ABCDEF";
            out += "\\x";
            out += hex[b >> 4];
            out += hex[b & 15];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

}  // namespace

std::string formMacroSource(const Macro& macro) {
    bool replace = macro.command == Command::FindReplace;
    std::string line(kKeyName);
    line += "  ";
    line += kMacroBegin;
    line += ' ';
    line += replace ? kFindReplace : kFind;
    line += kOpen;
    line += macro.search;
    if (replace) {
        line += kSeparator;
        line += macro.replace;
    }
    line += kSeparator;
    line += macro.options;
    line += kEnd;
    return line;
}

// macro is set only at the end, once the whole line has been accepted.
bool parseMacroSource(std::string_view s, Macro& macro, SourceError& error) {
    size_t pos = 0;
    while (pos < s.size() && isBlank(s[pos])) ++pos;
    if (pos >= s.size()) return fail(error, pos, "empty macro source");
    if (s[pos] != '@') return fail(error, pos, "expected a key name such as @0");
    // Anything up to the next blank or tab passes as the key name, even a lone @.
    pos += wordAt(s, pos).size();

    size_t before = pos;
    while (pos < s.size() && isBlank(s[pos])) ++pos;
    if (pos == before || pos >= s.size() || wordAt(s, pos) != kMacroBegin)
        return fail(error, pos, "expected MacroBegin");
    pos += wordAt(s, pos).size();

    before = pos;
    while (pos < s.size() && isBlank(s[pos])) ++pos;
    if (pos == before || pos >= s.size()) return fail(error, pos, "expected a command after MacroBegin");
    std::string_view word = wordAt(s, pos);
    // The command word ends at the blank before its first text; a quote glued
    // to it is still an unknown command, not a text.
    Macro result;
    if (word == kFindReplace)
        result.command = Command::FindReplace;
    else if (word == kFind)
        result.command = Command::Find;
    else
        return fail(error, pos, "unknown command " + quoted(word));
    pos += word.size();

    before = pos;
    while (pos < s.size() && isBlank(s[pos])) ++pos;
    if (pos == before || pos >= s.size() || s[pos] != '"')
        return fail(error, pos, "expected \" to open the search text");
    size_t bodyStart = pos + 1;

    size_t end = s.size();
    while (end > bodyStart && isTrailing(s[end - 1])) --end;
    // The length test keeps the subtraction in range and stops the opening quote from doubling as
    // the closing one: in `Find " Return` the last eight bytes equal kEnd, but only seven follow
    // the opening quote.
    if (end < bodyStart + kEnd.size() || s.substr(end - kEnd.size(), kEnd.size()) != kEnd)
        return fail(error, end, "the macro does not end with \" Return");
    std::string_view body = s.substr(bodyStart, end - kEnd.size() - bodyStart);

    std::vector<size_t> seps = separators(body);
    if (seps.empty())
        return fail(error, bodyStart + body.size(),
                    "expected \" Return \" between the texts: the option letters are missing");
    // Taking the last separator lets a Find text hold one itself: the body `a" Return "b" Return
    // "i` gives the options `i` and the search text `a" Return "b`.
    size_t last = seps.back();
    result.options.assign(body.substr(last + kSeparator.size()));
    std::string_view rest = body.substr(0, last);

    if (result.command == Command::Find) {
        result.search.assign(rest);
    } else {
        std::vector<size_t> inner = separators(rest);
        if (inner.empty())
            return fail(error, bodyStart + last,
                        "expected three texts for FindReplace: search, replacement, options");
        // Positions in rest count from bodyStart, so adding it gives the offset in the source; the
        // second separator is the one reported.
        if (inner.size() > 1)
            return fail(error, bodyStart + inner[1],
                        "ambiguous: the search text or the replacement holds \" Return \"");
        result.search.assign(rest.substr(0, inner[0]));
        result.replace.assign(rest.substr(inner[0] + kSeparator.size()));
    }
    macro = std::move(result);
    return true;
}

}  // namespace tvmacro
