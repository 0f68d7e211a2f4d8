#include "vim_script.h"

#include "tools/common/cp437.h"

namespace q {

namespace {

bool isAsciiWord(unsigned char b) { return b < 0x80 && isWordByte(b); }

// Where the text's edge is an ASCII word character vim's own \< and \> say
// it. Elsewhere they would never match (a text starting with '-') or would
// use vim's idea of which non-ASCII characters are letters, so the search
// program's word characters are spelled out instead.
// The range is written with raw bytes: a 'cpoptions' with 'l' would take a
// backslash in [] literally.
constexpr std::string_view kWordChar = "\\%(\\w\\|\\[^\x01-\x7f]\\)";

}  // namespace

std::string vimPattern(std::string_view text, tvmacro::MacroOptions options) {
    std::string out = "\\V";
    out += options.ignoreCase ? "\\c" : "\\C";
    bool words = options.wholeWord && !text.empty();
    if (words) {
        if (isAsciiWord(static_cast<unsigned char>(text.front())))
            out += "\\<";
        else
            (out += kWordChar) += "\\@<!";
    }
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '/': out += "\\/"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    if (words) {
        if (isAsciiWord(static_cast<unsigned char>(text.back())))
            out += "\\>";
        else
            (out += kWordChar) += "\\@!";
    }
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
        case '\n': out += "\\r"; break;     // a line break
        case '\r': out += "\\\r"; break;    // a carriage return kept as a byte
        default: out += c;
        }
    }
    return out;
}

std::string vimScript(const tvmacro::Macro& macro, const Position& first) {
    tvmacro::MacroOptions options = tvmacro::macroOptions(macro);
    std::string pattern = vimPattern(tvtools::cp437ToUtf8(macro.search), options);
    std::string s;
    s += "\" Editor macro from tvrepl/tvseek; q.exe removes this file when the editor ends.\n";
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
        s += "%smagic/" + pattern + "/" + vimReplacement(tvtools::cp437ToUtf8(macro.replace)) + "/gce\n";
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
