#include "launch.h"

namespace q {

namespace {

// Editors other than vim get no "--": a name starting with '-' or '+' would
// be read as an option or a position, so it gets a "./" in front.
std::string safeName(const std::string& file) {
    if (!file.empty() && (file[0] == '-' || file[0] == '+'))
        return "./" + file;
    return file;
}

std::string lineColumn(const Position& p, char separator) {
    return std::to_string(p.line) + separator + std::to_string(p.column);
}

}  // namespace

std::vector<std::string> editorArguments(const Editor& editor, const std::string& file, const Position& first,
                                         const std::string& script) {
    std::vector<std::string> argv = editor.argv;
    std::string name = safeName(file);
    switch (editor.family) {
    case Family::Vim:
        argv.insert(argv.end(), {"-S", script, "--", file});
        break;
    case Family::Nano:
        if (first.found)
            argv.push_back("+" + lineColumn(first, ','));
        argv.push_back(name);
        break;
    case Family::Emacs:
    case Family::Micro:
    case Family::Kakoune:
        if (first.found)
            argv.push_back("+" + lineColumn(first, ':'));
        argv.push_back(name);
        break;
    case Family::Helix:
        argv.push_back(first.found ? name + ":" + lineColumn(first, ':') : name);
        break;
    case Family::Code:
        // --wait: the front end must not offer the next file while this one
        // is still open.
        if (first.found)
            argv.insert(argv.end(), {"--goto", name + ":" + lineColumn(first, ':'), "--wait"});
        else
            argv.insert(argv.end(), {name, "--wait"});
        break;
    case Family::Other:
        argv.push_back(name);
        break;
    }
    return argv;
}

}  // namespace q
