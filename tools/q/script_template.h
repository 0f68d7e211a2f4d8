// The editor scripts are files (vim_script.vim, emacs_script.el) embedded at
// build time as templates; this fills one in.
//
// A template is lines of the script with three additions:
//   {{name}}              a field, replaced by its value as it is (a value is
//                         never read again for fields)
//   {{#name}} / {{/name}} lines of their own around a section, kept only
//                         where the section is on
//   {{! ...}}             a line of its own that is a note for the reader
// Every other byte is the script's.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace q {

// The templates, embedded from the files above.
extern const std::string_view vimScriptTemplate;
extern const std::string_view emacsScriptTemplate;

struct TemplateValues {
    std::vector<std::pair<std::string_view, std::string>> fields;
    std::vector<std::pair<std::string_view, bool>> sections;
};

// The script. A field or section that `values` does not name, or sections
// that do not pair up, are a fault of the template: std::logic_error.
std::string fillTemplate(std::string_view text, const TemplateValues& values);

}  // namespace q
