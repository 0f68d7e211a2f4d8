// q.exe: opens the user's own editor on one file with the compiled macro.
//
//   q.exe <file> -e<compiled macro>
//
// vim does the find (and replace) itself; other editors are opened at the
// first match. The result is the editor's exit status.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "editor.h"
#include "first_match.h"
#include "launch.h"
#include "macro_format.h"
#include "vim_script.h"

extern char** environ;

namespace {

constexpr const char* kProgram = "q.exe";
constexpr size_t kMaxMacro = 4u << 20;
constexpr const char* kPlainNameChars =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+";

// Exit statuses of our own failures, apart from the editor's own.
constexpr int kStatusUsage = 2;    // bad command line, missing or malformed macro
constexpr int kStatusCannotRun = 126;
constexpr int kStatusNotFound = 127;

int usage() {
    std::fprintf(stderr, "usage: %s <file> -e<compiled macro>\n", kProgram);
    return kStatusUsage;
}

bool readMacro(const char* name, std::string& data, std::string& error) {
    int fd = ::open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!ok)
        error = "not a regular file";
    char buf[65536];
    while (ok) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = std::strerror(errno);
            ok = false;
        } else if (n == 0) {
            break;
        } else if (data.size() + static_cast<size_t>(n) > kMaxMacro) {
            error = "too large for a compiled macro";
            ok = false;
        } else {
            data.append(buf, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    return ok;
}

// The start-up script for vim, removed again when q.exe is done.
struct TempScript {
    std::string path;
    ~TempScript() {
        if (!path.empty())
            ::unlink(path.c_str());
    }
    bool create(const std::string& text, std::string& error) {
        // vim's -S puts the name into a :source command unquoted, where a
        // blank, '%' or '#' would change it: such a TMPDIR is passed over.
        const char* dir = std::getenv("TMPDIR");
        std::string base = "/tmp";
        if (dir && *dir && std::strspn(dir, kPlainNameChars) == std::strlen(dir))
            base = dir;
        std::string name = base + "/tvrepl-q-XXXXXX.vim";
        int fd = ::mkstemps(name.data(), 4);
        if (fd < 0) {
            error = name + ": " + std::strerror(errno);
            return false;
        }
        path = name;
        const char* p = text.data();
        size_t left = text.size();
        while (left > 0) {
            ssize_t n = ::write(fd, p, left);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                error = path + ": " + std::strerror(errno);
                ::close(fd);
                return false;
            }
            p += n;
            left -= static_cast<size_t>(n);
        }
        if (::close(fd) != 0) {
            error = path + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }
};

// Runs the editor and waits for it. Like system(), q.exe ignores the
// keyboard's interrupt and quit while the editor has the terminal; the
// editor gets them back at their defaults.
int runEditor(const std::string& path, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    struct sigaction ignore {}, oldInt {}, oldQuit {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, &oldInt);
    ::sigaction(SIGQUIT, &ignore, &oldQuit);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, path.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    int result;
    if (rc != 0) {
        std::fprintf(stderr, "%s: cannot run %s: %s\n", kProgram, path.c_str(), std::strerror(rc));
        result = kStatusCannotRun;
    } else {
        int status = 0;
        pid_t got;
        do
            got = ::waitpid(pid, &status, 0);
        while (got < 0 && errno == EINTR);
        if (got < 0)
            result = kStatusCannotRun;
        else if (WIFEXITED(status))
            result = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            result = 128 + WTERMSIG(status);
        else
            result = kStatusCannotRun;
    }
    ::sigaction(SIGINT, &oldInt, nullptr);
    ::sigaction(SIGQUIT, &oldQuit, nullptr);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::strncmp(argv[2], "-e", 2) != 0 || argv[2][2] == '\0' || argv[1][0] == '\0')
        return usage();
    const std::string file = argv[1];
    const char* macroName = argv[2] + 2;

    std::string data, error;
    if (!readMacro(macroName, data, error)) {
        std::fprintf(stderr, "%s: %s: cannot read the compiled macro: %s\n", kProgram, macroName, error.c_str());
        return kStatusUsage;
    }
    tvmacro::Macro macro;
    if (!tvmacro::decodeMacro(data, macro, error)) {
        std::fprintf(stderr, "%s: %s: %s\n", kProgram, macroName, error.c_str());
        return kStatusUsage;
    }
    // The front ends' texts end at a zero byte; one inside would reach the
    // editor cut short.
    if (macro.search.find('\0') != std::string::npos || macro.replace.find('\0') != std::string::npos) {
        std::fprintf(stderr, "%s: %s: a text holds a zero byte\n", kProgram, macroName);
        return kStatusUsage;
    }

    q::Editor editor;
    switch (q::chooseEditor(editor, error)) {
    case q::ChoiceResult::Found: break;
    case q::ChoiceResult::NotFound:
        std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
        return kStatusNotFound;
    case q::ChoiceResult::BadSetting:
        std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
        return kStatusUsage;
    }

    q::Position first = q::findFirstMatch(q::readForSearch(file), macro.search, tvmacro::macroOptions(macro));
    TempScript script;
    if (editor.family == q::Family::Vim && !macro.search.empty()) {
        if (!script.create(q::vimScript(macro, first), error)) {
            std::fprintf(stderr, "%s: cannot write the editor script: %s\n", kProgram, error.c_str());
            return kStatusCannotRun;
        }
    }
    std::vector<std::string> args;
    if (editor.family == q::Family::Vim && macro.search.empty()) {
        args = editor.argv;
        args.insert(args.end(), {"--", file});
    } else {
        args = q::editorArguments(editor, file, first, script.path);
    }
    return runEditor(editor.path, args);
}
