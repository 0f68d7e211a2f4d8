// The editor's program on POSIX: shell-like words, PATH, symbolic links.
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "editor.h"
#include "posix/lookup.h"

namespace q {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// The result is a view into `path` and must not outlive it. A path ending in '/' gives an empty
// name.
std::string_view baseName(std::string_view path) {
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string programName(const std::string& path) { return std::string(baseName(path)); }

// One pass over the text, with quoted and bare pieces added to the same word until a blank ends
// it: a'b c'd is the single word "ab cd". On failure `words` keeps what was finished before the
// open quote, so it is of use only when this returns true.
bool splitWords(std::string_view text, std::vector<std::string>& words, std::string& error) {
    words.clear();
    std::string word;
    // Kept apart from word.empty() so that '' or "" still yields an empty word, while a run of
    // blanks yields none.
    bool inWord = false;
    size_t i = 0;
    auto finish = [&] {
        if (inWord) words.push_back(word);
        word.clear();
        inWord = false;
    };
    while (i < text.size()) {
        char c = text[i];
        if (isSpace(c)) {
            finish();
            ++i;
        } else if (c == '\\') {
            // A backslash that ends the text has nothing to quote and stays as itself.
            if (i + 1 >= text.size()) {
                word += c;
                inWord = true;
                ++i;
            } else if (text[i + 1] == '\n') {
                // The pair vanishes without starting or ending a word, so text on either side of
                // the line break joins up.
                i += 2;
            } else {
                word += text[i + 1];
                inWord = true;
                i += 2;
            }
        } else if (c == '\'') {
            size_t close = text.find('\'', i + 1);
            if (close == std::string_view::npos) {
                error = "unterminated single quote";
                return false;
            }
            word.append(text.substr(i + 1, close - i - 1));
            inWord = true;
            i = close + 1;
        } else if (c == '"') {
            inWord = true;
            ++i;
            for (;;) {
                if (i >= text.size()) {
                    error = "unterminated double quote";
                    return false;
                }
                char d = text[i];
                if (d == '"') {
                    ++i;
                    break;
                }
                // Before any other character the backslash is kept: "a\b" gives a, backslash, b.
                // One that is the last character falls through too, and the loop then reports the
                // missing quote.
                if (d == '\\' && i + 1 < text.size()) {
                    char e = text[i + 1];
                    if (e == '\n') {
                        i += 2;
                        continue;
                    }
                    if (e == '"' || e == '\\' || e == '$' || e == '`') {
                        word += e;
                        i += 2;
                        continue;
                    }
                }
                word += d;
                ++i;
            }
        } else {
            word += c;
            inWord = true;
            ++i;
        }
    }
    finish();
    return true;
}

std::string findProgram(const std::string& word) {
    if (word.empty()) return {};
    // A word with a slash is taken as a path and never looked up in PATH, so "./vim" fails if it
    // is not there.
    if (word.find('/') != std::string::npos) return posix::isExecutableFile(word) ? word : std::string();
    return posix::findInDirectories(word, posix::searchDirectories(std::getenv("PATH"), std::string()));
}

Family familyOfProgram(const std::string& path) {
    std::string_view base = baseName(path);
    Family named = familyOfName(base);
    // A specific name such as "nano" wins over whatever it links to. "vi" goes on, since many
    // programs are installed under that name.
    if (named != Family::Other && base != "vi") return named;
    char real[PATH_MAX];
    // When the path cannot be resolved, the name alone decides: Vim for "vi", Other for the rest
    // that get here.
    if (!::realpath(path.c_str(), real)) return named;
    std::string_view realBase = baseName(real);
    if (realBase == base) return named;  // not a link, or a link to the same name: the name decides
    // Busybox picks its applet by the name it is called by, so only "vi" means its editor;
    // "editor" linked to busybox is Other.
    if (realBase == "busybox") return base == "vi" ? Family::BusyboxVi : Family::Other;
    // The target's name replaces the first guess even when it is unknown: "vi" linked to
    // "vim.basic" stays Vim, but linked to "nvi" it becomes Other.
    return familyOfName(realBase);
}

// A POSIX program found can be executed as it is, so there is nothing to change and no way to
// fail.
bool finishEditor(Editor&, std::string&) { return true; }

const std::vector<const char*>& fallbackEditors() {
    // Built once and kept for the life of the program, so the reference returned stays valid.
    static const std::vector<const char*> names{"editor", "vim", "vi", "nano"};
    return names;
}

}  // namespace q
