// A program run to its end without a terminal, its standard output and
// error captured, and the environment it gets: what the companion tests
// need on every system (term_session.h has the pseudo-terminal runs).
#pragma once

#include <string>
#include <vector>

namespace tvterm {

// How the child ended.
struct ExitStatus {
    bool ended = false;   // false: still running when the wait ran out
    bool exited = false;  // ended through exit() with `code`
    int code = -1;
    int signal = 0;  // ended by this signal
};
std::string describe(const ExitStatus& status);

struct Environment {
    std::vector<std::string> vars;  // NAME=value
};
// TERM=xterm-256color, LANG=C.UTF-8 and this process's PATH.
Environment defaultEnvironment();
// A copy with NAME=value set (replacing an earlier NAME) or, for a bare
// NAME, removed.
Environment with(Environment env, const std::string& assignment);

// A run with no controlling terminal (on POSIX a new session), stdin from
// the null device, stdout and stderr captured. argv[0] is a path, or on
// POSIX a name looked up in the PATH of env; on Windows `env` comes on top
// of the system's own variables, which a Windows program cannot start
// without.
struct DetachedRun {
    ExitStatus status;
    std::string out;
    std::string err;
};
DetachedRun runDetached(const std::vector<std::string>& argv, const Environment& env, int timeoutMs,
                        const std::string& cwd = {});

}  // namespace tvterm
