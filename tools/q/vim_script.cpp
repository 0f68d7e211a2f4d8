#include "vim_script.h"

#include "char_ranges.h"
#include "script_template.h"
#include "text/chars.h"
#include "text/cp437.h"
#include "text/utf8.h"

namespace q {

namespace {

// Every word character from 80h up as a collection body of ranges, written as
// the characters themselves: a 'cpoptions' with 'l' would take a backslash in
// [] literally. vim's own \w, \< and \k go by ASCII or by 'iskeyword'.
// Combining marks stay out: vim takes one as part of the character before it,
// so in [] it would join the range's end, and in the buffer it is never a
// character of its own next to a match (a text followed by one does not match).
bool inWordCollection(char32_t c) { return text::isWordChar(c) && !text::isCombiningMark(c); }

const std::string& wordCollection() {
    static const std::string body = [] {
        std::string s = "0-9A-Z_a-z";
        for (auto [from, to] : charRanges(0x80, inWordCollection)) {
            text::appendUtf8(s, from);
            if (to != from) {
                if (to > from + 1) s += '-';
                text::appendUtf8(s, to);
            }
        }
        return s;
    }();
    return body;
}

void appendLiteral(std::string& out, char32_t c) {
    switch (c) {
    case '\\': out += "\\\\"; break;
    case '/': out += "\\/"; break;
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    default: text::appendUtf8(out, c);
    }
}

// `s` for the inside of a vim string in single quotes.
std::string inSingleQuotes(std::string_view s) {
    std::string out;
    for (char c : s) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out;
}

}  // namespace

std::string vimPattern(std::string_view text, tvmacro::MacroOptions options) {
    // \V: only a backslash is special; \C: case as written, the variants listed.
    std::string out = "\\V\\C";
    bool words = options.wholeWord && !text.empty();
    const std::string word = "\\%(\\[" + (words ? wordCollection() : std::string()) + "]\\)";
    if (words) out += word + "\\@4<!";  // a character is at most 4 bytes
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    size_t i = 0;
    while (i < text.size()) {
        text::Decoded d = text::decodeUtf8(p, text.size(), i);
        char32_t c = d.length != 0 ? d.codePoint : text::cp437ToUnicode(p[i]);
        i += d.length != 0 ? d.length : 1;
        std::vector<char32_t> variants =
            options.ignoreCase ? text::caseVariants(c) : std::vector<char32_t>{c};
        if (variants.size() < 2) {
            appendLiteral(out, c);
            continue;
        }
        // Case partners are letters: none is special inside [].
        out += "\\[";
        for (char32_t v : variants) text::appendUtf8(out, v);
        out += "]";
    }
    if (words) out += word + "\\@!";
    return out;
}

std::string vimReplacement(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '/': out += "\\/"; break;
        case '&': out += "\\&"; break;
        case '~': out += "\\~"; break;
        case '%': out += "\\%"; break;    // alone it means "the last one" under cpoptions '/'
        case '\n': out += "\\r"; break;   // a line break
        case '\r': out += "\\\r"; break;  // a carriage return kept as a byte
        default: out += c;
        }
    }
    return out;
}

VimReading vimReadingOf(std::string_view content, const Position& first, const tvmacro::Macro& macro) {
    VimReading r;
    r.cp437 = first.found && first.rawCp437;
    // A text that holds a carriage return must find it in the line.
    if (macro.search.find('\r') != std::string::npos || macro.replace.find('\r') != std::string::npos)
        return r;
    size_t lineFeeds = 0, crlf = 0;
    for (size_t i = 0; i < content.size(); ++i)
        if (content[i] == '\n') {
            ++lineFeeds;
            if (i > 0 && content[i - 1] == '\r') ++crlf;
        }
    r.dos = lineFeeds > 0 && crlf == lineFeeds;
    return r;
}

bool vimJudgesEdgesOtherwise(std::string_view content, const tvmacro::Macro& macro,
                             const VimReading& reading) {
    tvmacro::MacroOptions options = tvmacro::macroOptions(macro);
    if (!options.wholeWord) return false;
    const auto* data = reinterpret_cast<const uint8_t*>(content.data());
    const size_t size = content.size();
    // Whether the byte at `at` (beside a candidate) starts or ends a
    // character that vim and the search put on different sides of the
    // word rule. `last`: it is the byte before the candidate.
    auto differs = [&](size_t at, bool last) {
        uint8_t b = data[at];
        if (b < 0x80) return false;
        bool sequence = text::inUtf8Sequence(data, size, at);
        if (reading.cp437) {
            // vim sees a UTF-8 character's bytes as CP437 characters.
            if (!sequence) return false;
            text::Decoded d = last ? text::decodeUtf8Before(data, at + 1) : text::decodeUtf8(data, size, at);
            return text::isWordChar(d.codePoint) != text::isWordChar(text::cp437ToUnicode(b));
        }
        // vim sees a byte that is not UTF-8 as the character of its value.
        return !sequence && inWordCollection(b) != text::isCp437WordByte(b);
    };
    text::Matcher candidates(macro.search, text::MatchOptions{options.ignoreCase, false});
    for (text::Match m = candidates.find(content); m.found() && m.length > 0;
         m = candidates.find(content, m.offset + 1)) {
        if (m.rawCp437 != reading.cp437) continue;
        size_t end = m.offset + m.length;
        if ((m.offset > 0 && differs(m.offset - 1, true)) || (end < size && differs(end, false))) return true;
    }
    return false;
}

std::string vimScript(const tvmacro::Macro& macro, const Position& first, const VimReading& reading) {
    tvmacro::MacroOptions options = tvmacro::macroOptions(macro);
    bool replace = macro.command == tvmacro::Command::FindReplace;
    std::string pattern = vimPattern(text::cp437ToUtf8(macro.search), options);
    std::string replacement = replace ? vimReplacement(text::cp437ToUtf8(macro.replace)) : std::string();
    std::string position = "1";
    if (first.found) {
        position = std::to_string(first.line) + "\n";
        position += first.column > 1 ? "normal! 0" + std::to_string(first.column - 1) + "l" : "normal! 0";
    }
    TemplateValues values;
    values.fields = {
        {"encoding", reading.cp437 ? "cp437" : "utf-8 ++bad=keep"},
        {"fileformat", reading.dos ? "dos" : "unix"},
        {"pattern", pattern},
        {"replacement", replacement},
        {"quoted_pattern", inSingleQuotes(pattern)},
        {"quoted_replacement", inSingleQuotes(replacement)},
        {"position", position},
    };
    values.sections = {{"replace", replace}, {"find", !replace}};
    return fillTemplate(vimScriptTemplate, values);
}

}  // namespace q
