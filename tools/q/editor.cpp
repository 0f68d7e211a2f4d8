/*
 * Turns the user's setting, or failing that a built-in list, into an Editor ready to start. A
 * setting's text goes through splitWords, its first word through findProgram, the path found
 * through familyOfProgram, and finishEditor has the last word. The platform files supply those
 * steps, and their familyOfProgram calls back into familyOfName here. A setting that holds words
 * settles the outcome, good or bad; only blank or unset ones let the search go on.
 */
#include "editor.h"

#include "system.h"

namespace q {

namespace {

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

}  // namespace

// Names match exactly and in their given case, save for the prefixes: "vim.basic" is Vim,
// "vimdiff" is Other. "vi" counts as Vim here; on POSIX familyOfProgram still checks what it links
// to.
Family familyOfName(std::string_view name) {
    if (name == "vim" || name == "vi" || name == "nvim" || name == "vimx" || name == "gvim" ||
        startsWith(name, "vim."))
        return Family::Vim;
    if (name == "nano" || name == "rnano") return Family::Nano;
    if (name == "emacs" || startsWith(name, "emacs-") || startsWith(name, "emacs.")) return Family::Emacs;
    if (name == "emacsclient" || name == "emacsclientw") return Family::EmacsClient;
    if (name == "micro") return Family::Micro;
    if (name == "hx" || name == "helix") return Family::Helix;
    if (name == "kak") return Family::Kakoune;
    if (name == "code" || name == "codium" || name == "code-oss" || name == "code-insiders" ||
        name == "vscodium")
        return Family::Code;
    return Family::Other;
}

ChoiceResult chooseEditor(Editor& editor, std::string& error) {
    for (const char* variable : {"VISUAL", "EDITOR"}) {
        std::optional<std::string> value = setting(variable);
        if (!value) continue;
        std::vector<std::string> words;
        std::string why;
        if (!splitWords(*value, words, why)) {
            error = std::string(variable) + ": " + why;
            return ChoiceResult::BadSetting;
        }
        // A setting of blanks gives no words and falls through to the next variable. A quoted
        // empty word, as in VISUAL='""', is one word, so it ends in NotFound instead.
        if (words.empty()) continue;
        std::string path = findProgram(words[0]);
        if (path.empty()) {
            error = std::string(variable) + ": " + words[0] + ": no such program";
            return ChoiceResult::NotFound;
        }
        // These three are set before finishEditor, which may read and change them. The family
        // comes from the path found, while argv[0] stays the word as written. They keep their
        // values when finishEditor fails, so the caller must go by the result.
        editor.path = path;
        editor.argv = std::move(words);
        editor.family = familyOfProgram(path);
        if (!finishEditor(editor, why)) {
            error = std::string(variable) + ": " + why;
            return ChoiceResult::BadSetting;
        }
        return ChoiceResult::Found;
    }
    for (const char* name : fallbackEditors()) {
        std::string path = findProgram(name), ignored;
        if (path.empty()) continue;
        editor.path = path;
        editor.argv = {name};
        editor.family = familyOfProgram(path);
        // A fallback that cannot be finished is passed over and its reason dropped, since the user
        // did not ask for it.
        if (finishEditor(editor, ignored)) return ChoiceResult::Found;
    }
    error = "no editor found: set VISUAL or EDITOR, or install vim or nano";
    return ChoiceResult::NotFound;
}

}  // namespace q
