// The editor's program on Windows: words as CommandLineToArgvW reads them,
// PATH with PATHEXT, and nothing that runs only through cmd.exe (which
// reads %, ^, & and quotes in a file name): VS Code's code.cmd is followed
// to the Code.exe it starts, any other batch file is refused.
#include <windows.h>

#include "editor.h"
#include "posix/lookup.h"
#include "system.h"
#include "windows/system.h"
#include "windows/wide.h"

namespace q {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The extension of a name's last part, in lower case, with its dot.
std::string extensionOf(const std::string& path) {
    size_t dot = path.rfind('.');
    size_t separator = path.find_last_of("\\/:");
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) return {};
    return lower(path.substr(dot));
}

bool isBatchFile(const std::string& path) {
    std::string e = extensionOf(path);
    return e == ".cmd" || e == ".bat";
}

bool isFile(const std::string& path) {
    DWORD a = GetFileAttributesW(windows::widen(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// VS Code's launchers in its bin folder and the program each one starts.
struct CodeLauncher {
    const char* name;
    const char* program;
};
constexpr CodeLauncher codeLaunchers[] = {
    {"code", "Code.exe"},
    {"code-insiders", "Code - Insiders.exe"},
    {"codium", "VSCodium.exe"},
    {"codium-insiders", "VSCodium - Insiders.exe"},
};

}  // namespace

std::string programName(const std::string& path) {
    size_t separator = path.find_last_of("\\/:");
    std::string base = lower(separator == std::string::npos ? path : path.substr(separator + 1));
    std::string e = extensionOf(base);
    if (e == ".exe" || e == ".com" || e == ".cmd" || e == ".bat") base.resize(base.size() - e.size());
    return base;
}

bool splitWords(std::string_view text, std::vector<std::string>& words, std::string& error) {
    words.clear();
    std::string word;
    bool inWord = false, quoted = false;
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '\\') {
            size_t run = 0;
            while (i < text.size() && text[i] == '\\') ++run, ++i;
            if (i < text.size() && text[i] == '"') {
                // 2n backslashes and a quote: n of them and a quote that
                // opens or closes; 2n+1: n of them and the quote itself.
                word.append(run / 2, '\\');
                if (run % 2 == 1) {
                    word += '"';
                    ++i;
                }
            } else {
                word.append(run, '\\');
            }
            inWord = true;
        } else if (c == '"') {
            quoted = !quoted;
            inWord = true;
            ++i;
        } else if (isBlank(c) && !quoted) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
            ++i;
        } else {
            word += c;
            inWord = true;
            ++i;
        }
    }
    if (quoted) {
        error = "unterminated double quote";
        return false;
    }
    if (inWord) words.push_back(word);
    return true;
}

std::string findProgram(const std::string& word) {
    if (word.empty()) return {};
    if (word.find_first_of("\\/:") != std::string::npos) {
        if (posix::isExecutableFile(word) || (isBatchFile(word) && isFile(word))) return word;
        if (!extensionOf(word).empty()) return {};
        for (const char* e : {".exe", ".com"})
            if (posix::isExecutableFile(word + e)) return word + e;
        for (const char* e : {".cmd", ".bat"})
            if (isFile(word + e)) return word + e;
        return {};
    }
    std::optional<std::string> path = windows::environmentVariable("PATH");
    std::vector<std::string> directories =
        posix::searchDirectories(path ? path->c_str() : nullptr, std::string());
    std::string found = posix::resolveProgram(word, directories);
    if (!found.empty()) return found;
    // A batch file is found too, only to be followed (VS Code's) or refused
    // with its name (finishEditor): a plain "not found" would mislead.
    for (const std::string& directory : directories) {
        if (isBatchFile(word) && isFile(windows::joinPath(directory, word)))
            return windows::joinPath(directory, word);
        if (!extensionOf(word).empty()) continue;
        for (const char* e : {".cmd", ".bat"}) {
            std::string candidate = windows::joinPath(directory, word + e);
            if (isFile(candidate)) return candidate;
        }
    }
    return {};
}

Family familyOfProgram(const std::string& path) { return familyOfName(programName(path)); }

namespace {

// VS Code's own program run as Node with its command-line entry, which
// alone understands --wait and --goto (the program started bare hands the
// file to a window already open and ends at once). False where `install`
// holds no such entry.
bool asCodeCommandLine(Editor& editor, const std::string& program, const std::string& install) {
    std::string entry = windows::joinPath(install, "resources\\app\\out\\cli.js");
    if (!posix::isExecutableFile(program) || !isFile(entry)) return false;
    editor.path = program;
    editor.argv.insert(editor.argv.begin() + 1, entry);
    editor.environment = {"ELECTRON_RUN_AS_NODE=1", "VSCODE_DEV="};
    return true;
}

}  // namespace

bool finishEditor(Editor& editor, std::string& error) {
    size_t separator = editor.path.find_last_of("\\/");
    std::string folder = separator == std::string::npos ? std::string(".") : editor.path.substr(0, separator);
    if (!isBatchFile(editor.path)) {
        if (editor.family == Family::Code) asCodeCommandLine(editor, editor.path, folder);
        return true;
    }
    // <install>\bin\code.cmd starts <install>\Code.exe that way.
    std::string name = programName(editor.path);
    for (const CodeLauncher& launcher : codeLaunchers) {
        if (name != launcher.name || separator == std::string::npos) continue;
        std::string install = folder + "\\..";
        if (asCodeCommandLine(editor, windows::joinPath(install, launcher.program), install)) return true;
        break;
    }
    error =
        editor.path +
        " is a batch file, which only cmd.exe runs, and cmd.exe would read the file's name as commands: name "
        "the editor's program itself (its .exe)";
    return false;
}

const std::vector<const char*>& fallbackEditors() {
    static const std::vector<const char*> names{"vim", "nano", "notepad"};
    return names;
}

}  // namespace q
