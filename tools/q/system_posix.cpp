// q.exe on POSIX: the signals, the editor as a child, TMPDIR.
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "confirm.h"
#include "posix/process.h"
#include "system.h"
#include "temp_files.h"

namespace q {

namespace {

// How long an editor told to end gets before q.exe goes without it.
constexpr unsigned editorGraceSeconds = 3;
constexpr const char* plainNameChars = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+";

volatile sig_atomic_t endingSignal = 0;

// Gives back the terminal, removes our files and ends by `sig` itself, so
// whoever started us sees how we ended.
[[noreturn]] void dieOf(int sig) {
    restoreTerminalNow();
    removeAllTempFiles();
    posix::reraiseDefault(sig);
    ::_exit(128 + sig);
}

// SIGTERM, SIGHUP (and SIGINT, SIGQUIT while no editor runs): an editor
// running is told to end and given a moment; it keeps the terminal's
// foreground meanwhile, so it can leave the screen as it found it.
void onEndingSignal(int sig) {
    if (endingSignal == 0) endingSignal = sig;
    pid_t child = posix::runningChild();
    if (child > 0) {
        ::kill(child, sig);
        ::alarm(editorGraceSeconds);
        return;
    }
    dieOf(sig);
}

void onGraceOver(int) { dieOf(endingSignal ? static_cast<int>(endingSignal) : SIGTERM); }

constexpr int endingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

sigset_t heldMask;

}  // namespace

void installEndingHandlers() {
    struct sigaction sa {};
    sa.sa_handler = onEndingSignal;
    sigfillset(&sa.sa_mask);
    for (int sig : endingSignals) ::sigaction(sig, &sa, nullptr);
    sa.sa_handler = onGraceOver;
    ::sigaction(SIGALRM, &sa, nullptr);
}

// A signal that came meanwhile is handled when the hold ends.
EndingHeld::EndingHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : endingSignals) sigaddset(&set, sig);
    ::sigprocmask(SIG_BLOCK, &set, &heldMask);
}

EndingHeld::~EndingHeld() { ::sigprocmask(SIG_SETMASK, &heldMask, nullptr); }

void endIfAsked() {
    if (endingSignal) dieOf(endingSignal);
}

int killingSignal(int waitStatus) { return WIFSIGNALED(waitStatus) ? WTERMSIG(waitStatus) : 0; }

std::optional<std::string> setting(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

// vim's -S puts the name into a :source command unquoted, where a blank,
// '%' or '#' would change it, and a relative name may start with '-' and
// read as an option: such a TMPDIR is passed over.
std::vector<std::string> scriptFolders() {
    const char* dir = std::getenv("TMPDIR");
    std::vector<std::string> folders;
    if (dir && *dir == '/' && std::strspn(dir, plainNameChars) == std::strlen(dir) &&
        std::strcmp(dir, "/tmp") != 0)
        folders.push_back(std::string(dir) + "/");
    folders.push_back("/tmp/");
    return folders;
}

std::string absoluteName(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd)) return path;
    return std::string(cwd) + "/" + path;
}

std::string runTag() {
    return std::to_string(::getpid()) + "-" + std::to_string(posix::processStartTime(::getpid()));
}

}  // namespace q
