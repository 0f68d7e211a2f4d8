// The environment of a detached run, the same on every system.
#include "tests/support/detached_run.h"

#include <cstdlib>

namespace tvterm {

Environment defaultEnvironment() {
    Environment env;
    env.vars.push_back("TERM=xterm-256color");
    env.vars.push_back("LANG=C.UTF-8");
    if (const char* path = std::getenv("PATH")) env.vars.push_back(std::string("PATH=") + path);
    return env;
}

Environment with(Environment env, const std::string& assignment) {
    size_t eq = assignment.find('=');
    // For a bare NAME, eq is npos, so substr takes the whole string and nothing is appended below:
    // the variable is simply dropped.
    std::string name = assignment.substr(0, eq);
    std::vector<std::string> kept;
    // The '=' must follow the name directly: setting PATH drops "PATH=/bin" but keeps
    // "PATHEXT=.x".
    for (std::string& v : env.vars)
        if (!(v.size() >= name.size() + 1 && v.compare(0, name.size(), name) == 0 && v[name.size()] == '='))
            kept.push_back(std::move(v));
    if (eq != std::string::npos) kept.push_back(assignment);
    env.vars = std::move(kept);
    return env;
}

}  // namespace tvterm
