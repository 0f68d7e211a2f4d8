#include "script_template.h"

#include <stdexcept>

namespace q {

namespace {

template <typename T>
const T& lookUp(const std::vector<std::pair<std::string_view, T>>& list, std::string_view name) {
    for (const auto& [key, value] : list)
        if (key == name) return value;
    throw std::logic_error("script template: nothing for {{" + std::string(name) + "}}");
}

// `line` with its fields replaced, appended to `out`.
void appendFilled(std::string& out, std::string_view line, const TemplateValues& values) {
    size_t pos = 0;
    for (size_t open = line.find("{{"); open != std::string_view::npos; open = line.find("{{", pos)) {
        size_t close = line.find("}}", open + 2);
        if (close == std::string_view::npos) break;
        out += line.substr(pos, open - pos);
        out += lookUp(values.fields, line.substr(open + 2, close - open - 2));
        pos = close + 2;
    }
    out += line.substr(pos);
}

// The section a line of its own opens ('#') or closes ('/'), or empty.
std::string_view sectionMark(std::string_view line, char mark) {
    if (line.size() < 5 || line.substr(0, 2) != "{{" || line[2] != mark || line.substr(line.size() - 2) != "}}")
        return {};
    return line.substr(3, line.size() - 5);
}

}  // namespace

std::string fillTemplate(std::string_view text, const TemplateValues& values) {
    std::string out;
    std::vector<std::string_view> open;  // the sections the line is in
    size_t off = 0;                      // how many of them are off
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        bool lineEnd = end != std::string_view::npos;
        std::string_view line = text.substr(pos, (lineEnd ? end : text.size()) - pos);
        pos = lineEnd ? end + 1 : text.size();
        if (line.substr(0, 3) == "{{!") continue;
        if (std::string_view name = sectionMark(line, '#'); !name.empty()) {
            open.push_back(name);
            // Once one section is off, so is all it holds.
            if (off > 0 || !lookUp(values.sections, name)) ++off;
            continue;
        }
        if (std::string_view name = sectionMark(line, '/'); !name.empty()) {
            if (open.empty() || open.back() != name)
                throw std::logic_error("script template: {{/" + std::string(name) + "}} closes nothing");
            open.pop_back();
            if (off > open.size()) --off;
            continue;
        }
        if (off > 0) continue;
        appendFilled(out, line, values);
        if (lineEnd) out += '\n';
    }
    if (!open.empty()) throw std::logic_error("script template: {{#" + std::string(open.back()) + "}} is not closed");
    return out;
}

}  // namespace q
