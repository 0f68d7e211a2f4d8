/*
 * Runs a program on a pseudo-terminal and feeds its output to a libvterm emulator, so that a test
 * can type at it and look at the screen it draws. TermSession::start() forks the child; after that
 * its output comes in through readAvailable(), which logs the bytes, passes them to the emulator
 * and writes the emulator's answers back. The waiting and sending methods call it repeatedly,
 * since a child whose output nobody reads would block. No thread works in the background, so const
 * queries such as cell(), find() and dump() show the state as of the last read. runDetached() uses
 * the same fork and exec helpers with pipes in place of the terminal.
 */
#include "tests/support/term_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace tvterm {

namespace {

using Clock = std::chrono::steady_clock;

// Slices of waiting: short enough to notice the child's end promptly.
constexpr int sliceMs = 10;

// Milliseconds until the deadline in the form poll() takes: 0 once it has passed, and capped at
// INT_MAX. With 0.3 ms left it gives 1, so a result of 0 can be read as "time is up".
int msLeft(Clock::time_point deadline) {
    // Rounded up: a wait never ends before its deadline.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

// A negative time counts as 0, which still lets the wait loops look once before they give up.
Clock::time_point deadlineIn(int ms) { return Clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms); }

// Appends one code point as one to four UTF-8 bytes. U+2592 takes the three-byte branch: 0xE0|2,
// 0x80|0x16, 0x80|0x12, that is E2 96 92.
void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Makes terminal output printable for dump(): ESC becomes \e and other control bytes become hex,
// so ESC [ 0 m CR shows as \e[0m\x0D. Bytes from 0x80 up pass unchanged, which keeps UTF-8 text
// readable.
std::string escaped(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c == 0x1B) {
            out += "\\e";
        } else if (c == '\n') {
            // The visible \n is followed by a real line break, so the dump breaks where the output
            // did.
            out += "\\n\n";
        } else if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// The value of the first NAME=value entry, as a pointer into env's own string: it holds only while
// env.vars stays unchanged. The test for '=' right after the name keeps PATH from matching
// PATHEXT=x.
const char* envValue(const Environment& env, const char* name) {
    size_t n = std::strlen(name);
    for (const std::string& v : env.vars)
        if (v.size() > n && v.compare(0, n, name) == 0 && v[n] == '=') return v.c_str() + n + 1;
    return nullptr;
}

// The file argv[0] names: itself when it holds a slash, else the first
// executable of that name along the environment's PATH.
std::string resolveProgram(const std::string& name, const Environment& env) {
    if (name.find('/') != std::string::npos) return name;
    const char* path = envValue(env, "PATH");
    // An empty result means "not found"; both callers turn it into an error message.
    if (!path) return {};
    std::string_view rest(path);
    while (true) {
        size_t colon = rest.find(':');
        std::string dir(rest.substr(0, colon));
        // An empty entry, as between the colons of /usr/bin::/bin, is passed over; a shell would
        // take it for the current directory.
        if (!dir.empty()) {
            std::string candidate = dir + "/" + name;
            if (access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return {};
}

// The arguments in the form execve() wants, built before fork() because the child must not
// allocate. argv and envp point into the strings of argvStore and envStore, so the object has to
// outlive the execve call, and a copy would still point into the strings of the object it was
// copied from.
struct Exec {
    std::string file;
    std::vector<std::string> argvStore;
    std::vector<std::string> envStore;
    std::vector<char*> argv;
    std::vector<char*> envp;

    Exec(const std::vector<std::string>& args, const Environment& env, std::string resolved)
        : file(std::move(resolved)), argvStore(args), envStore(env.vars) {
        // The stores are complete by now; a string added later could move the others and leave
        // these pointers dangling.
        for (std::string& a : argvStore) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : envStore) envp.push_back(e.data());
        envp.push_back(nullptr);
    }
};

// In the child after fork: nothing that allocates.
void childDefaults() {
    // Fatal signals under test leave no core files behind.
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    // Ignored signals and the signal mask survive an exec, so without this the program would
    // inherit whatever the test runner had set. The call fails for SIGKILL and SIGSTOP, which
    // cannot be changed and are at their default anyway.
    for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Closes the descriptors from `first` up, except `keep`, the error pipe that has to stay open
// until the exec. The limit is capped at 4096, also used when the system names none, because a
// very high limit would mean as many close() calls for each child.
void closeFrom(int first, int keep) {
    long max = sysconf(_SC_OPEN_MAX);
    if (max < 0 || max > 4096) max = 4096;
    for (int fd = first; fd < max; ++fd)
        if (fd != keep) close(fd);
}

// Sends errno to the parent through the error pipe and ends the child. errno is saved first,
// before write() can change it.
[[noreturn]] void childFail(int errorPipe) {
    int e = errno;
    ssize_t ignored = write(errorPipe, &e, sizeof e);
    (void)ignored;
    // _exit and not exit: the child holds a copy of the parent's stdio buffers and exit handlers,
    // which exit() would flush and run a second time.
    _exit(127);
}

// Reads the exec error pipe: 0 when the exec went through.
int execError(int readEnd) {
    // The pipe's write end is close-on-exec, so a successful exec closes it and read() returns 0
    // bytes, while a failed one delivers a whole int. The parent must have closed its own write
    // end before this, or the read would wait forever.
    int e = 0;
    ssize_t n;
    do {
        n = read(readEnd, &e, sizeof e);
    } while (n < 0 && errno == EINTR);
    close(readEnd);
    return n == static_cast<ssize_t>(sizeof e) ? e : 0;
}

// Translates a waitpid() status. The code is set only for a normal exit and the signal only for a
// death by signal; `ended` is set in both cases.
ExitStatus statusFrom(int wstatus) {
    ExitStatus s;
    s.ended = true;
    if (WIFEXITED(wstatus)) {
        s.exited = true;
        s.code = WEXITSTATUS(wstatus);
    } else if (WIFSIGNALED(wstatus)) {
        s.signal = WTERMSIG(wstatus);
    }
    return s;
}

}  // namespace

// ---- keys -------------------------------------------------------------------

std::string keys::ctrl(char letter) {
    // Control keys are the letter's low five bits, so case makes no difference: 'c' (0x63) and 'C'
    // (0x43) both give 0x03.
    char c = static_cast<char>(letter & 0x1F);
    return std::string(1, c);
}

// Alt is sent as an ESC in front of the key's own bytes.
std::string keys::alt(std::string_view key) { return std::string("\x1b") + std::string(key); }

// ---- colours ------------------------------------------------------------------

namespace {
// The PC's 16 colours in its own order.
constexpr uint8_t pcPalette[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};
}  // namespace

// The PC colour number 0 to 15 of an emulator colour, `deflt` for the terminal's default colour,
// or -1 when the PC has no such colour. Indexed colours only have their bits reordered: ANSI 1
// (red) gives 4, ANSI 4 (blue) gives 1 and ANSI 9 (bright red) gives 8|4 = 12. An RGB colour must
// match a palette entry exactly.
int pcColour(const VTermColor& colour, int deflt) {
    if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour)) return deflt;
    if (VTERM_COLOR_IS_INDEXED(&colour)) {
        int i = colour.indexed.idx;
        if (i >= 16) return -1;
        // ANSI has red in bit 0 and blue in bit 2; the PC the other way round.
        return (i & 0x0A) | ((i & 1) << 2) | ((i >> 2) & 1);
    }
    for (int i = 0; i < 16; ++i)
        if (colour.rgb.red == pcPalette[i][0] && colour.rgb.green == pcPalette[i][1] &&
            colour.rgb.blue == pcPalette[i][2])
            return i;
    return -1;
}

// The PC text attribute byte a cell amounts to: blink in bit 7, background in bits 4 to 6,
// foreground in bits 0 to 3. Bold yellow on blue is ANSI 3 and 4, so PC 6 and 1; bold makes the 6
// a 14 and the result is 0x1E. A cell in default colours gives 0x07.
int pcAttribute(const Cell& cell) {
    int fg = pcColour(cell.fg, 7);
    int bg = pcColour(cell.bg, 0);
    if (fg < 0 || bg < 0) return -1;
    // Bold stands for the bright half of the palette, and is applied before the swap for reverse
    // because it belongs to the foreground as it was set.
    if (cell.bold && fg < 8) fg += 8;
    if (cell.reverse) std::swap(fg, bg);
    // The background has only three bits, as the fourth is blink. Bold and reverse in default
    // colours, for example, put 15 in the background and so have no attribute byte.
    if (bg > 7) return -1;
    return (cell.blink ? 0x80 : 0) | (bg << 4) | fg;
}

// ---- how a child ended ----------------------------------------------------------

std::string describe(const ExitStatus& s) {
    // The signal number means something only when the child neither runs nor exited, so the order
    // of these tests matters.
    if (!s.ended) return "still running";
    if (s.exited) return "exited with status " + std::to_string(s.code);
    return "killed by signal " + std::to_string(s.signal) + " (" + strsignal(s.signal) + ")";
}

// ---- the session ------------------------------------------------------------------

std::unique_ptr<TermSession> TermSession::start(const std::vector<std::string>& argv, const Environment& env,
                                                const StartOptions& options, std::string* error) {
    auto fail = [error](const std::string& why) -> std::unique_ptr<TermSession> {
        if (error) *error = why;
        return nullptr;
    };
    // Each failure from here on returns null and puts the reason in *error when the caller gave
    // one.
    if (argv.empty()) return fail("no program given");
    std::string file = resolveProgram(argv[0], env);
    if (file.empty()) return fail(argv[0] + ": not found along PATH");
    Exec exec(argv, env, file);

    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(options.cols);
    ws.ws_row = static_cast<unsigned short>(options.rows);
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0)
        return fail(std::string("openpty: ") + strerror(errno));
    // Close-on-exec keeps both ends out of other programs the test process starts; the child gets
    // its copies of the slave through dup2, which clears the flag.
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    // A terminal in its everyday state: cooked, with UTF-8 input.
    termios t{};
    if (tcgetattr(slave, &t) == 0) {
        t.c_iflag |= IUTF8;
        tcsetattr(slave, TCSANOW, &t);
    }
    // Read back after IUTF8 is set, so this is exactly the state the child finds. notGivenBack()
    // later compares the terminal with it.
    termios initial{};
    tcgetattr(slave, &initial);

    int errPipe[2];
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(master);
        close(slave);
        return fail(std::string("pipe: ") + strerror(errno));
    }
    // Taken before the fork, like Exec, so that the child only uses pointers that are ready.
    const char* cwd = options.cwd.empty() ? nullptr : options.cwd.c_str();

    pid_t pid = fork();
    if (pid < 0) {
        close(master);
        close(slave);
        close(errPipe[0]);
        close(errPipe[1]);
        return fail(std::string("fork: ") + strerror(errno));
    }
    if (pid == 0) {
        childDefaults();
        // The order is fixed: only a session leader without a controlling terminal can take one
        // with TIOCSCTTY, and setsid() makes the child such a leader. It also makes the child's
        // process group number equal to its pid, which the destructor relies on.
        if (setsid() < 0) childFail(errPipe[1]);
        if (ioctl(slave, TIOCSCTTY, 0) < 0) childFail(errPipe[1]);
        if (dup2(slave, 0) < 0 || dup2(slave, 1) < 0 || dup2(slave, 2) < 0) childFail(errPipe[1]);
        // After the dup2 calls, since this closes the original slave descriptor, and the master
        // with it.
        closeFrom(3, errPipe[1]);
        // The exec comes after the chdir, so a relative program path with a slash in it is looked
        // up from options.cwd.
        if (cwd && chdir(cwd) != 0) childFail(errPipe[1]);
        execve(exec.file.c_str(), exec.argv.data(), exec.envp.data());
        childFail(errPipe[1]);
    }
    // Must come before execError(), which waits for the last write end to close.
    close(errPipe[1]);
    if (int e = execError(errPipe[0])) {
        // The child has already ended through childFail(); waiting for it here leaves no zombie.
        int ws2;
        waitpid(pid, &ws2, 0);
        close(master);
        close(slave);
        return fail(file + ": " + strerror(e));
    }

    std::unique_ptr<TermSession> s(new TermSession());
    s->pid_ = pid;
    s->master_ = master;
    // The slave stays open here for the whole session. That way its termios and unread input can
    // still be examined after the child has gone. It also means that reading the master does not
    // fail when the child ends, so the end is noticed through waitpid() in reap().
    s->slave_ = slave;
    s->cols_ = options.cols;
    s->rows_ = options.rows;
    s->initialTermios_ = initial;
    // readAvailable() reads until nothing is left, which on a blocking master would hang.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

    s->vt_ = vterm_new(options.rows, options.cols);
    vterm_set_utf8(s->vt_, 1);
    // libvterm keeps this raw pointer for its callbacks; the session lives on the heap, so its
    // address stays the same when the unique_ptr is moved.
    vterm_output_set_callback(s->vt_, &TermSession::onOutput, s.get());
    s->screen_ = vterm_obtain_screen(s->vt_);
    vterm_screen_enable_altscreen(s->screen_, 1);
    // Static because libvterm keeps the pointer to this table and does not copy it.
    static const VTermScreenCallbacks callbacks = {
        nullptr, nullptr, nullptr, &TermSession::onSetTermProp, &TermSession::onBell,
        nullptr, nullptr, nullptr,
    };
    vterm_screen_set_callbacks(s->screen_, &callbacks, s.get());
    // After the callbacks are registered, so that properties set by the reset reach the session as
    // well.
    vterm_screen_reset(s->screen_, 1);
    return s;
}

// Ends a child that is still there and waits for it, so that it leaves no zombie. A child already
// reaped is not signalled, as its pid may by then belong to another process.
TermSession::~TermSession() {
    if (pid_ > 0 && !status_.ended) {
        // The child leads its own session: take its process group with it.
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
        int ws;
        while (waitpid(pid_, &ws, 0) < 0 && errno == EINTR) {
        }
    }
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
    if (vt_) vterm_free(vt_);
}

// Keeps the session's copy of the terminal modes that tests ask about. Returning 1 tells libvterm
// that the property was handled.
int TermSession::onSetTermProp(VTermProp prop, VTermValue* val, void* user) {
    auto* s = static_cast<TermSession*>(user);
    switch (prop) {
    case VTERM_PROP_CURSORVISIBLE: s->cursorVisible_ = val->boolean != 0; break;
    case VTERM_PROP_ALTSCREEN: s->altScreen_ = val->boolean != 0; break;
    case VTERM_PROP_TITLE: s->title_ = val->string ? val->string : ""; break;
    default: break;
    }
    return 1;
}

int TermSession::onBell(void* user) {
    ++static_cast<TermSession*>(user)->bells_;
    return 1;
}

// libvterm sends both its answers to the child's queries and the bytes of pressed keys through
// here. Both land in replies_, which is why sendKey() and keyBytes() empty it around their key
// press.
void TermSession::onOutput(const char* bytes, size_t len, void* user) {
    static_cast<TermSession*>(user)->replies_.append(bytes, len);
}

// Writes as much as the child's input takes. The master does not block, so a write may be partial
// or refused; only what was really written is removed.
void TermSession::flushReplies() {
    while (!replies_.empty()) {
        ssize_t n = write(master_, replies_.data(), replies_.size());
        if (n <= 0) break;  // the rest goes with the next read
        replies_.erase(0, static_cast<size_t>(n));
    }
}

namespace {
// Bytes at the end of data that start a UTF-8 sequence the data does not
// complete.
size_t incompleteUtf8Tail(std::string_view data) {
    // Counts the continuation bytes at the end, at most three, then looks at the byte before them
    // for the length it announces. For "a" E2 96 there is one continuation byte and E2 needs
    // three, so 2 bytes are held back; with 92 added, the three bytes are all there and the result
    // is 0. Data of nothing but continuation bytes gives 0 and is passed on as it is.
    size_t continuation = 0;
    while (continuation < 3 && continuation < data.size() &&
           (static_cast<unsigned char>(data[data.size() - 1 - continuation]) & 0xC0) == 0x80)
        ++continuation;
    if (continuation == data.size()) return 0;
    unsigned char lead = static_cast<unsigned char>(data[data.size() - 1 - continuation]);
    size_t need = lead >= 0xF0 && lead <= 0xF7   ? 4
                  : lead >= 0xE0 && lead <= 0xEF ? 3
                  : lead >= 0xC0 && lead <= 0xDF ? 2
                                                 : 0;
    return need > continuation + 1 ? continuation + 1 : 0;
}
}  // namespace

void TermSession::feedEmulator(const char* bytes, size_t length) {
    // libvterm 0.1.4 garbles a character whose UTF-8 bytes arrive in two
    // writes after other text, so it only ever gets whole characters.
    heldUtf8_.append(bytes, length);
    size_t hold = incompleteUtf8Tail(heldUtf8_);
    // Only the incomplete tail stays in heldUtf8_, at most three bytes, to be put in front of the
    // next piece.
    vterm_input_write(vt_, heldUtf8_.data(), heldUtf8_.size() - hold);
    heldUtf8_.erase(0, heldUtf8_.size() - hold);
}

// Takes in all output available now without waiting, and tells whether there was any. Nearly every
// other method that has to be up to date begins with it.
bool TermSession::readAvailable() {
    bool any = false;
    char buf[8192];
    while (true) {
        ssize_t n = read(master_, buf, sizeof buf);
        if (n > 0) {
            any = true;
            raw_.append(buf, static_cast<size_t>(n));
            // Fed up to each extra request, then its answer, so the
            // answers keep the order of the requests.
            size_t fed = 0;
            // extraMatched_ counts the bytes of the request matched so far and is kept between
            // reads, so a request split over two of them is still found. On a mismatch the count
            // restarts at 1 if this byte could begin the request, else at 0: for the request ESC [
            // x, the input ESC ESC [ x counts 1, 1, 2, 3. This is enough as long as the request's
            // first byte does not recur inside it.
            for (size_t i = 0; i < static_cast<size_t>(n) && !extraRequest_.empty(); ++i) {
                if (buf[i] == extraRequest_[extraMatched_])
                    ++extraMatched_;
                else
                    extraMatched_ = buf[i] == extraRequest_[0] ? 1 : 0;
                if (extraMatched_ == extraRequest_.size()) {
                    // The emulator gets the bytes up to and including the request first, so its
                    // answers to earlier queries are in replies_ ahead of this one.
                    feedEmulator(buf + fed, i + 1 - fed);
                    fed = i + 1;
                    replies_ += extraReply_;
                    extraMatched_ = 0;
                }
            }
            feedEmulator(buf + fed, static_cast<size_t>(n) - fed);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // No more data, end of file and other errors all end the reading alike; whether the child
        // has ended is for reap() to find out.
        break;
    }
    // Answer queries (device attributes, cursor reports) so the child never waits.
    flushReplies();
    return any;
}

// Records the child's end without waiting for it. Once status_ is set the pid is not waited for
// again, since the system may reuse it.
void TermSession::reap() {
    if (status_.ended || pid_ <= 0) return;
    int ws;
    pid_t r;
    do {
        r = waitpid(pid_, &ws, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == pid_) status_ = statusFrom(ws);
}

bool TermSession::running() {
    reap();
    return !status_.ended;
}

// Reads for the full time, even if the child ends sooner. The do loop makes sure that 0 ms still
// reads once.
void TermSession::pump(int ms) {
    auto deadline = deadlineIn(ms);
    do {
        pollfd p{master_, POLLIN, 0};
        poll(&p, 1, std::min(msLeft(deadline), 50));
        readAvailable();
    } while (msLeft(deadline) > 0);
}

// Checks the predicate after each read, so a timeout of 0 still gives it one look at current
// output. Returns false when the time is up or the child ended without fulfilling it.
bool TermSession::waitFor(const std::function<bool(const TermSession&)>& predicate, int timeoutMs) {
    auto deadline = deadlineIn(timeoutMs);
    while (true) {
        readAvailable();
        if (predicate(*this)) return true;
        if (!running()) {
            // The child has gone: what it wrote is all there is.
            readAvailable();
            return predicate(*this);
        }
        int left = msLeft(deadline);
        if (left == 0) return false;
        pollfd p{master_, POLLIN, 0};
        poll(&p, 1, std::min(left, sliceMs));
    }
}

bool TermSession::waitForText(std::string_view text, int timeoutMs) {
    std::string wanted(text);
    return waitFor([&wanted](const TermSession& s) { return s.contains(wanted); }, timeoutMs);
}

// Reads while it waits, since a child blocked on a full terminal would not get to its exit. On a
// timeout the returned status has `ended` false and the child goes on running.
ExitStatus TermSession::waitExit(int timeoutMs) {
    auto deadline = deadlineIn(timeoutMs);
    while (true) {
        readAvailable();
        if (!running()) {
            readAvailable();
            return status_;
        }
        int left = msLeft(deadline);
        if (left == 0) return status_;
        pollfd p{master_, POLLIN, 0};
        poll(&p, 1, std::min(left, sliceMs));
    }
}

// Signals the child alone, not its process group, and does nothing once its end has been recorded.
void TermSession::kill(int sig) {
    if (pid_ > 0 && !status_.ended) ::kill(pid_, sig);
}

// Writes all the bytes, in as many pieces as the child's input takes. On false, after an error or
// a timeout, a first part may already have been sent.
bool TermSession::send(std::string_view bytes, int timeoutMs) {
    auto deadline = deadlineIn(timeoutMs);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
        int left = msLeft(deadline);
        if (left == 0) return false;
        // Keep reading while the child's input is full, or both sides block.
        pollfd p{master_, POLLIN | POLLOUT, 0};
        poll(&p, 1, std::min(left, sliceMs));
        readAvailable();
    }
    return true;
}

bool TermSession::sendAfter(int ms, std::string_view bytes) {
    pump(ms);
    return send(bytes);
}

bool TermSession::sendKey(VTermKey key, VTermModifier mod) {
    readAvailable();  // the modes as the child has set them so far
    // The emulator chooses the bytes, since they depend on modes such as application cursor keys.
    vterm_keyboard_key(vt_, key, mod);
    std::string bytes;
    // Emptying replies_ keeps the readAvailable() inside send() from writing the same bytes again.
    // Answers still waiting there go out ahead of the key, in their order.
    bytes.swap(replies_);
    return send(bytes);
}

Cell TermSession::cell(int row, int col) const {
    Cell c;
    VTermScreenCell vc{};
    // Positions outside the screen give a default Cell, so callers need not check their range.
    if (row < 0 || row >= rows_ || col < 0 || col >= cols_) return c;
    vterm_screen_get_cell(screen_, VTermPos{row, col}, &vc);
    c.width = vc.width;
    // A cell nothing was written to reads as a space, so that row texts keep their columns.
    if (vc.chars[0] == 0) {
        c.ch = U' ';
        c.utf8 = " ";
    } else if (vc.chars[0] == 0xFFFFFFFFu) {
        // The right half of a wide character.
        c.ch = 0;
        c.width = 0;
    } else {
        c.ch = vc.chars[0];
        // A cell can hold a base character with combining marks after it; all of them go into
        // utf8, while ch is the base character alone.
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && vc.chars[i]; ++i) appendUtf8(c.utf8, vc.chars[i]);
    }
    c.fg = vc.fg;
    c.bg = vc.bg;
    c.bold = vc.attrs.bold;
    c.blink = vc.attrs.blink;
    c.reverse = vc.attrs.reverse;
    c.underline = vc.attrs.underline != 0;
    c.italic = vc.attrs.italic;
    return c;
}

std::string TermSession::rowText(int row) const {
    std::string out;
    for (int col = 0; col < cols_; ++col) out += cell(row, col).utf8;
    return out;
}

// `count` is in cells, not bytes, and the text is cut at the right edge of the screen.
std::string TermSession::text(int row, int col, int count) const {
    std::string out;
    for (int c = col; c < col + count && c < cols_; ++c) out += cell(row, c).utf8;
    return out;
}

// Whether text written next would come out plain, in default colours. This asks the emulator's
// current pen and not a cell, so it shows whether a program reset its attributes even if it wrote
// nothing after that.
bool TermSession::penIsDefault() const {
    VTermState* state = vterm_obtain_state(vt_);
    VTermValue v;
    for (VTermAttr a : {VTERM_ATTR_BOLD, VTERM_ATTR_BLINK, VTERM_ATTR_REVERSE, VTERM_ATTR_ITALIC}) {
        vterm_state_get_penattr(state, a, &v);
        if (v.boolean) return false;
    }
    vterm_state_get_penattr(state, VTERM_ATTR_UNDERLINE, &v);
    if (v.number) return false;
    vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &v);
    if (!VTERM_COLOR_IS_DEFAULT_FG(&v.color)) return false;
    vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &v);
    return VTERM_COLOR_IS_DEFAULT_BG(&v.color);
}

// The bytes a key would send in the modes set so far, without sending them.
std::string TermSession::keyBytes(VTermKey key, VTermModifier mod) {
    readAvailable();
    flushReplies();
    std::string pending;
    pending.swap(replies_);  // anything not yet written stays out of the answer
    vterm_keyboard_key(vt_, key, mod);
    std::string bytes;
    bytes.swap(replies_);
    replies_ = std::move(pending);
    return bytes;
}

// The emulator, cols_ and rows_ have to change together, because cell() checks its range against
// the latter two. TIOCSWINSZ then gives the terminal its new size and, if that differs, raises
// SIGWINCH in the foreground process group. Output not yet read is drawn at the new size.
void TermSession::resize(int cols, int rows) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    vterm_set_size(vt_, rows, cols);
    cols_ = cols;
    rows_ = rows;
    ioctl(master_, TIOCSWINSZ, &ws);
}

// Bytes given here bypass the log, the held UTF-8 tail and the extra request, so they should be
// whole characters. Answers they cause wait in replies_ for the next flush.
void TermSession::emulate(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

std::string TermSession::screenText() const {
    std::string out;
    for (int row = 0; row < rows_; ++row) {
        out += rowText(row);
        out += '\n';
    }
    return out;
}

bool TermSession::contains(std::string_view text) const { return find(text).has_value(); }

// The first match as row and column, searched row by row; text running over a line end is not
// found.
std::optional<std::pair<int, int>> TermSession::find(std::string_view text) const {
    for (int row = 0; row < rows_; ++row) {
        // Column of each byte of the row's text, to report cell columns.
        std::string line;
        std::vector<int> colOf;
        for (int col = 0; col < cols_; ++col) {
            std::string u = cell(row, col).utf8;
            // One entry per byte: with a three-byte line character in column 0 and "a" in column
            // 1, colOf is 0 0 0 1, so "a" found at byte 3 is reported in column 1.
            for (size_t i = 0; i < u.size(); ++i) colOf.push_back(col);
            line += u;
        }
        size_t at = line.find(text);
        if (at != std::string::npos) return std::make_pair(row, colOf[at]);
    }
    return std::nullopt;
}

int TermSession::cursorRow() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.row;
}

int TermSession::cursorCol() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.col;
}

// Holds one request and its reply; a second call replaces the first, and an empty request turns
// the matching off. The count restarts because it belonged to the former request.
void TermSession::alsoAnswer(std::string request, std::string reply) {
    extraRequest_ = std::move(request);
    extraReply_ = std::move(reply);
    extraMatched_ = 0;
}

// Takes what was sent to the terminal and not read by the child. The input is consumed, so a
// second call does not return it again.
std::string TermSession::unreadInput() {
    readAvailable();
    // Read as a shell in raw mode would: a line discipline in canonical mode
    // hands out nothing before a line end.
    termios saved{};
    tcgetattr(slave_, &saved);
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    // With both at 0, read() returns at once when there is no input, which ends the loop below.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    // TCSANOW leaves pending input in place; TCSAFLUSH would discard the very bytes asked for.
    tcsetattr(slave_, TCSANOW, &raw);
    std::string input;
    char buf[256];
    for (;;) {
        ssize_t n = read(slave_, buf, sizeof buf);
        if (n > 0) {
            input.append(buf, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    tcsetattr(slave_, TCSANOW, &saved);
    return input;
}

termios TermSession::termiosOfSlave() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
}

std::string TermSession::dump() const {
    std::string out = "---- screen " + std::to_string(cols_) + "x" + std::to_string(rows_) + " ----\n";
    for (int row = 0; row < rows_; ++row) {
        char num[16];
        std::snprintf(num, sizeof num, "%2d|", row);
        out += num;
        out += rowText(row);
        out += "|\n";
    }
    // The child's state is the one last recorded: this method is const and does not reap, so an
    // end nobody has waited for yet still shows as running.
    out += "cursor row " + std::to_string(cursorRow()) + " col " + std::to_string(cursorCol()) +
           (cursorVisible_ ? " visible" : " hidden") +
           (altScreen_ ? ", alternate screen" : ", normal screen") + ", child " + describe(status_) + "\n";
    constexpr size_t tail = 3000;
    out += "---- output (" + std::to_string(raw_.size()) + " bytes" +
           (raw_.size() > tail ? ", last part" : "") + ") ----\n";
    out += escaped(raw_.size() > tail ? std::string_view(raw_).substr(raw_.size() - tail)
                                      : std::string_view(raw_));
    out += "\n";
    return out;
}

// ---- termios ------------------------------------------------------------------------

std::string termiosDifference(const termios& a, const termios& b) {
    // Pairs a flag's bit with the termios word it lives in, so that one loop can compare flags of
    // all four words.
    struct Flag {
        const char* name;
        tcflag_t termios::*field;
        tcflag_t bit;
    };
    static const Flag flags[] = {
        {"ICRNL", &termios::c_iflag, ICRNL},   {"IXON", &termios::c_iflag, IXON},
        {"IXOFF", &termios::c_iflag, IXOFF},   {"INLCR", &termios::c_iflag, INLCR},
        {"IGNCR", &termios::c_iflag, IGNCR},   {"ISTRIP", &termios::c_iflag, ISTRIP},
        {"BRKINT", &termios::c_iflag, BRKINT}, {"INPCK", &termios::c_iflag, INPCK},
        {"IUTF8", &termios::c_iflag, IUTF8},   {"OPOST", &termios::c_oflag, OPOST},
        {"ONLCR", &termios::c_oflag, ONLCR},   {"ICANON", &termios::c_lflag, ICANON},
        {"ECHO", &termios::c_lflag, ECHO},     {"ECHOE", &termios::c_lflag, ECHOE},
        {"ECHOK", &termios::c_lflag, ECHOK},   {"ECHONL", &termios::c_lflag, ECHONL},
        {"ISIG", &termios::c_lflag, ISIG},     {"IEXTEN", &termios::c_lflag, IEXTEN},
        {"TOSTOP", &termios::c_lflag, TOSTOP}, {"PARENB", &termios::c_cflag, PARENB},
    };
    std::string out;
    auto note = [&out](const std::string& s) {
        if (!out.empty()) out += ", ";
        out += s;
    };
    // `a` is the state before and `b` the state after; an empty result means that no difference
    // was found.
    for (const Flag& f : flags) {
        bool x = (a.*f.field & f.bit) != 0, y = (b.*f.field & f.bit) != 0;
        if (x != y) note(std::string(f.name) + (x ? " was on, now off" : " was off, now on"));
    }
    if ((a.c_cflag & CSIZE) != (b.c_cflag & CSIZE)) note("CSIZE changed");
    auto word = [&note](const char* name, tcflag_t x, tcflag_t y) {
        if (x != y) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%s %#o -> %#o", name, static_cast<unsigned>(x),
                          static_cast<unsigned>(y));
            note(buf);
        }
    };
    // The whole words follow in octal, to catch bits the table does not name. A named flag
    // therefore shows twice: c_lflag going from ICANON and ECHO to ICANON alone gives "ECHO was
    // on, now off, c_lflag 012 -> 02".
    word("c_iflag", a.c_iflag, b.c_iflag);
    word("c_oflag", a.c_oflag, b.c_oflag);
    word("c_cflag", a.c_cflag, b.c_cflag);
    word("c_lflag", a.c_lflag, b.c_lflag);
    for (int i = 0; i < NCCS; ++i)
        if (a.c_cc[i] != b.c_cc[i])
            note("c_cc[" + std::to_string(i) + "] " + std::to_string(a.c_cc[i]) + " -> " +
                 std::to_string(b.c_cc[i]));
    return out;
}

// Counts in the raw output, because the emulator only knows whether the alternate screen is on
// now, not how often it was entered.
size_t altScreenEntries(const TermSession& session) {
    const std::string& raw = session.rawOutput();
    size_t count = 0;
    for (size_t at = raw.find("\x1b[?1049h"); at != std::string::npos; at = raw.find("\x1b[?1049h", at + 1))
        ++count;
    return count;
}

// What a program left changed in the terminal, empty if nothing. The screen and cursor modes are
// as of the last read, so the program's final output has to be read first, as waitExit() does.
std::string notGivenBack(const TermSession& session) {
    std::string out = termiosDifference(session.initialTermios(), session.termiosOfSlave());
    auto note = [&out](const char* s) {
        if (!out.empty()) out += ", ";
        out += s;
    };
    if (session.altScreen()) note("the alternate screen is still on");
    if (!session.cursorVisible()) note("the cursor is still hidden");
    return out;
}

// ---- without a terminal ------------------------------------------------------------

DetachedRun runDetached(const std::vector<std::string>& argv, const Environment& env, int timeoutMs,
                        const std::string& cwd) {
    // If a pipe or the fork fails, the run is returned as it stands here, with a status that has
    // not ended.
    DetachedRun run;
    if (argv.empty()) return run;
    std::string file = resolveProgram(argv[0], env);
    if (file.empty()) {
        run.err = argv[0] + ": not found along PATH";
        return run;
    }
    Exec exec(argv, env, file);
    int out[2], err[2], errPipe[2];
    if (pipe2(out, O_CLOEXEC) != 0) return run;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return run;
    }
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        close(err[0]);
        close(err[1]);
        return run;
    }
    const char* dir = cwd.empty() ? nullptr : cwd.c_str();
    pid_t pid = fork();
    if (pid == 0) {
        childDefaults();
        setsid();  // a new session has no controlling terminal
        int null = open("/dev/null", O_RDONLY);
        if (null < 0 || dup2(null, 0) < 0 || dup2(out[1], 1) < 0 || dup2(err[1], 2) < 0)
            childFail(errPipe[1]);
        closeFrom(3, errPipe[1]);
        if (dir && chdir(dir) != 0) childFail(errPipe[1]);
        execve(exec.file.c_str(), exec.argv.data(), exec.envp.data());
        childFail(errPipe[1]);
    }
    // The parent's copies of the write ends must go, or the reads below would not see an end of
    // file when the child closes its own.
    close(out[1]);
    close(err[1]);
    close(errPipe[1]);
    if (pid < 0) {
        close(out[0]);
        close(err[0]);
        close(errPipe[0]);
        return run;
    }
    // No early return: the failed child has closed its pipes, so the loops below finish at once
    // and collect its status, 127.
    if (int e = execError(errPipe[0])) run.err = file + ": " + strerror(e) + "\n";

    auto deadline = deadlineIn(timeoutMs);
    bool outOpen = true, errOpen = true;
    while ((outOpen || errOpen) && msLeft(deadline) > 0) {
        // poll() skips an entry whose descriptor is -1, so a stream already at its end no longer
        // wakes the loop.
        pollfd p[2] = {{outOpen ? out[0] : -1, POLLIN, 0}, {errOpen ? err[0] : -1, POLLIN, 0}};
        if (poll(p, 2, std::min(msLeft(deadline), 50)) <= 0) continue;
        char buf[4096];
        for (int i = 0; i < 2; ++i) {
            // A hangup counts as readable, since data may still be in the pipe; only a read of 0
            // bytes or an error closes the stream.
            if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = read(p[i].fd, buf, sizeof buf);
            if (n > 0) {
                (i == 0 ? run.out : run.err).append(buf, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                (i == 0 ? outOpen : errOpen) = false;
            }
        }
    }
    close(out[0]);
    close(err[0]);
    int ws;
    pid_t r;
    while (true) {
        // Closed output does not mean the child has ended, so it is waited for separately under
        // the same deadline. Looking before checking the time lets a child that ended just in time
        // still count as ended.
        r = waitpid(pid, &ws, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR)) break;
        if (msLeft(deadline) == 0) {
            ::kill(pid, SIGKILL);
            waitpid(pid, &ws, 0);
            return run;  // status stays "still running": the run timed out
        }
        usleep(5000);
    }
    if (r == pid) run.status = statusFrom(ws);
    return run;
}

}  // namespace tvterm
