#include "vim_script.h"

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
        char32_t c = 0x80;
        while (c <= 0x10FFFF) {
            if (!inWordCollection(c)) {
                ++c;
                continue;
            }
            char32_t last = c;
            while (last + 1 <= 0x10FFFF && inWordCollection(last + 1)) ++last;
            text::appendUtf8(s, c);
            if (last != c) {
                if (last > c + 1) s += '-';
                text::appendUtf8(s, last);
            }
            c = last + 1;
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

std::string vimReopenLines(const VimReading& reading) {
    std::string s;
    // The pattern and the texts below are UTF-8, and so must vim's
    // 'encoding' be: a C locale or a vimrc may have made it latin1. The
    // terminal keeps the encoding it had.
    s += "if 1\n"
         "  if &encoding !=# 'utf-8'\n"
         "    if exists('+termencoding') && &termencoding ==# ''\n"
         "      let &termencoding = &encoding\n"
         "    endif\n"
         "    set encoding=utf-8\n"
         "  endif\n"
         "endif\n";
    // :edit without a name reads the current file again, this time as
    // said here whatever 'fileencodings' and 'fileformats' are. As CP437, writing converts
    // back, so the bytes left alone come out as they went in; as UTF-8,
    // the bytes that are not UTF-8 stay as they are (a BOM is vim's
    // 'bomb' and written back).
    s += "silent edit ";
    s += reading.cp437 ? "++enc=cp437" : "++enc=utf-8 ++bad=keep";
    s += reading.dos ? " ++ff=dos\n" : " ++ff=unix\n";
    return s;
}

std::string vimScript(const tvmacro::Macro& macro, const Position& first, const VimReading& reading) {
    tvmacro::MacroOptions options = tvmacro::macroOptions(macro);
    std::string pattern = vimPattern(text::cp437ToUtf8(macro.search), options);
    std::string s;
    s += "\" Editor macro from tvrepl/tvseek; q.exe removes this file when the editor ends.\n";
    s += vimReopenLines(reading);
    s += "scriptencoding utf-8\n";
    // A last line without a line end is written back without one: vim would
    // add it, a byte the user never asked for.
    s += "if exists('+fixendofline')\n"
         "  setlocal nofixendofline\n"
         "endif\n";
    // :smagic so that 'magic' cannot change what the replacement means; 'e'
    // so that a file without the text opens quietly instead of stopping on
    // an error.
    if (macro.command == tvmacro::Command::FindReplace) {
        // 'gdefault' and 'edcompatible' would turn our g (or c) flag off.
        s += "if 1\n"
             "  let s:gd = exists('&gdefault') ? &gdefault : 0\n"
             "  let s:ed = exists('&edcompatible') ? &edcompatible : 0\n"
             "  if s:gd | set nogdefault | endif\n"
             "  if s:ed | set noedcompatible | endif\n"
             "endif\n";
        s += "1\n";  // no match: the top of the file, not the last place edited
        std::string command =
            "%smagic/" + pattern + "/" + vimReplacement(text::cp437ToUtf8(macro.replace)) + "/gce";
        // On a read-only buffer the first change brings vim's own warning,
        // which from a script comes as an error, and next to the question
        // of :s///c stops on "Press ENTER". There the warning is brought
        // first, by a change that changes nothing, and the command runs as
        // if typed.
        std::string quoted;
        for (char c : command) quoted += c == '\'' ? std::string("''") : std::string(1, c);
        s += "if 1\n"
             "  if &readonly\n"
             "    let g:tvrepl_replace = '" +
             quoted +
             "'\n"
             "    let g:tvrepl_restore = (s:gd ? 'set gdefault|' : '') . (s:ed ? 'set edcompatible|' : '')"
             " . 'unlet g:tvrepl_replace g:tvrepl_restore'\n"
             "    call feedkeys(\":call setline(1, getline(1)) | set nomodified\\r\", 'n')\n"
             "    call feedkeys(\":execute g:tvrepl_replace | execute g:tvrepl_restore\\r\", 'n')\n"
             "    finish\n"
             "  endif\n"
             "endif\n";
        s += command + "\n";
        s += "if 1\n"
             "  if s:gd | set gdefault | endif\n"
             "  if s:ed | set edcompatible | endif\n"
             "endif\n";
        return s;
    }
    // Counting the matches changes nothing but makes the pattern the last
    // search, so that n finds the next one.
    s += "silent! %smagic/" + pattern + "//gne\n";
    s += "if 1\n"
         "  call cursor(1, 1)\n"
         "  call search(@/, 'cW')\n"
         "  silent! normal! zv\n"
         "  let v:searchforward = 1\n"
         "  finish\n"
         "endif\n";
    if (first.found) {
        s += std::to_string(first.line) + "\n";
        s += first.column > 1 ? "normal! 0" + std::to_string(first.column - 1) + "l\n" : "normal! 0\n";
    } else {
        s += "1\n";
    }
    return s;
}

}  // namespace q
