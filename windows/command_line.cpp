/*
 * Builds a command line from the program name, quoted without escapes, and the words, each escaped
 * as needed by quoteWord; byte strings are widened first and then go the same way.
 */
#include "windows/command_line.h"

#include "windows/wide.h"

namespace windows {

std::wstring quoteWord(std::wstring_view word) {
    if (!word.empty() && word.find_first_of(L" \t\n\v\"") == std::wstring_view::npos)
        return std::wstring(word);
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : word) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count only before a quote: there each is doubled, and
        // the quote itself gets one more.
        if (c == L'"') {
            // One backslash before a quote becomes three: the parser reads the first two as one
            // backslash, and the third makes the quote literal.
            out.append(backslashes * 2 + 1, L'\\');
        } else {
            out.append(backslashes, L'\\');
        }
        backslashes = 0;
        out += c;
    }
    // Before the closing quote too.
    out.append(backslashes * 2, L'\\');
    out += L'"';
    return out;
}

std::wstring quoteProgramName(std::wstring_view program) {
    if (program.empty() || program.find(L'"') != std::wstring_view::npos) return {};
    return L"\"" + std::wstring(program) + L"\"";
}

std::wstring quoteCommandLine(std::wstring_view program, const std::vector<std::wstring>& words) {
    std::wstring line = quoteProgramName(program);
    // No words are ever returned without a program name before them.
    if (line.empty()) return line;
    for (const std::wstring& word : words) {
        line += L' ';
        line += quoteWord(word);
    }
    return line;
}

std::wstring quoteCommandLine(std::string_view program, const std::vector<std::string>& words) {
    std::vector<std::wstring> wide;
    wide.reserve(words.size());
    for (const std::string& word : words) wide.push_back(widen(word));
    // The widened program is a temporary that lives until the call returns, so the view stays
    // valid.
    return quoteCommandLine(std::wstring_view(widen(program)), wide);
}

}  // namespace windows
