#include "launch.h"

#include "emacs_script.h"

namespace q {

namespace {

// Editors other than vim get no "--": a name starting with '-' or '+' would
// be read as an option or a position, so it gets a "./" in front.
std::string safeName(const std::string& file) {
    if (!file.empty() && (file[0] == '-' || file[0] == '+')) return "./" + file;
    return file;
}

std::string lineColumn(size_t line, size_t column, char separator) {
    return std::to_string(line) + separator + std::to_string(column);
}

// gvim leaves the terminal and goes on alone unless told -f: q.exe would
// think it done (and remove its script) at once.
std::vector<std::string> vimArgv(const Editor& editor) {
    std::vector<std::string> argv = editor.argv;
    if (programName(editor.path) == "gvim") argv.insert(argv.begin() + (argv.empty() ? 0 : 1), "-f");
    return argv;
}

}  // namespace

std::vector<std::string> openArguments(const Editor& editor, const std::string& file, const Place& at) {
    std::vector<std::string> argv = editor.family == Family::Vim ? vimArgv(editor) : editor.argv;
    std::string name = safeName(file);
    // The usual form: "+LINE<separator>COLUMN" before the name.
    auto positionThenName = [&](size_t column, char separator) {
        if (at.found) argv.push_back("+" + lineColumn(at.line, column, separator));
        argv.push_back(name);
    };
    switch (editor.family) {
    case Family::Vim:
        if (at.found) argv.push_back("+call cursor(" + lineColumn(at.line, at.byteColumn, ',') + ")");
        argv.insert(argv.end(), {"--", file});
        break;
    case Family::BusyboxVi:
        if (at.found) argv.insert(argv.end(), {"-c", std::to_string(at.line)});
        argv.push_back(name);
        break;
    case Family::Nano: positionThenName(at.displayColumn, ','); break;
    case Family::Emacs:
    case Family::EmacsClient: positionThenName(at.displayColumn, ':'); break;
    case Family::Micro: positionThenName(at.charColumn, ':'); break;
    case Family::Kakoune: positionThenName(at.byteColumn, ':'); break;
    case Family::Helix:
        argv.push_back(at.found ? name + ":" + lineColumn(at.line, at.charColumn, ':') : name);
        break;
    case Family::Code:
        // --wait: the front end must not offer the next file while this one
        // is still open.
        if (at.found)
            argv.insert(argv.end(),
                        {"--goto", name + ":" + lineColumn(at.line, at.utf16Column, ':'), "--wait"});
        else
            argv.insert(argv.end(), {name, "--wait"});
        break;
    case Family::Other: argv.push_back(name); break;
    }
    return argv;
}

std::vector<std::string> vimScriptArguments(const Editor& editor, const std::string& file,
                                            const std::string& script) {
    std::vector<std::string> argv = vimArgv(editor);
    argv.insert(argv.end(), {"-S", script, "--", file});
    return argv;
}

std::vector<std::string> emacsScriptArguments(const Editor& editor, const std::string& file,
                                              const std::string& script) {
    std::vector<std::string> argv = editor.argv;
    if (editor.family == Family::EmacsClient) {
        argv.insert(argv.end(), {"--eval", "(load " + elispString(script, true) + " nil t t)"});
    } else {
        // --file takes the next word as a name; the "./" keeps it from
        // looking like an option to anyone reading the command line.
        argv.insert(argv.end(), {"-l", script, "--file", safeName(file)});
    }
    return argv;
}

}  // namespace q
