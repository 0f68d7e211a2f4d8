// grep.com as the front end runs it: the built program in a tree made here.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define GREP_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define GREP_SANITIZED 1
#endif
#endif

namespace {

namespace fs = std::filesystem;

struct Result {
    int status = -1;  // exit status; -1 when killed or timed out
    bool timedOut = false;
    std::string out, err;
};

struct RunOptions {
    std::string stdoutPath;  // empty: a scratch file outside the tree
    std::string stderrPath;  // empty: a scratch file outside the tree; else appended to
    bool append = false;     // open stdoutPath for appending, as ">>" does
    bool asNobody = false;   // drop to uid 65534 when running as root
    const char* threads = nullptr;
    long memoryLimitKb = 0;  // as ulimit -v; 0: none
    long fileLimit = 0;      // as ulimit -n, soft and hard; 0: none
    // Standard output a non-blocking pipe of one page, read only after this
    // many milliseconds (stdoutPath is then unused); 0: a file.
    int lateReaderMs = 0;
    const char* progress = nullptr;  // TVREPL_PROGRESS
    const char* preload = nullptr;   // LD_PRELOAD
};

void spill(const fs::path& path, const std::string& data) {
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(support::writeFile(path, data)) << path;
}

// A scratch folder the unprivileged run can read too.
std::unique_ptr<support::ScratchFolder> makeScratch() {
    auto folder = std::make_unique<support::ScratchFolder>("grepcom");
    fs::permissions(folder->path(), fs::perms(0755));
    return folder;
}

Result runGrep(const std::vector<std::string>& args, const fs::path& cwd, const RunOptions& options = {}) {
    // Where the program's output goes: outside every tree it searches.
    static const std::unique_ptr<support::ScratchFolder> scratchDir = makeScratch();
    const fs::path& scratch = scratchDir->path();
    Result r;
    const std::string outPath =
        options.stdoutPath.empty() ? (scratch / "stdout").string() : options.stdoutPath;
    const std::string errPath =
        options.stderrPath.empty() ? (scratch / "stderr").string() : options.stderrPath;
    if (options.stdoutPath.empty()) std::remove(outPath.c_str());
    if (options.stderrPath.empty()) std::remove(errPath.c_str());

    std::vector<std::string> words{"grep.com"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    int pipeFds[2] = {-1, -1};
    if (options.lateReaderMs > 0) {
        EXPECT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
        // Small, so a modest list fills it; the flag is the writer's, as when a
        // program before us left the pipe non-blocking.
        EXPECT_EQ(fcntl(pipeFds[1], F_SETPIPE_SZ, 4096), 4096);
        EXPECT_EQ(fcntl(pipeFds[1], F_SETFL, O_NONBLOCK), 0);
    }

    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(125);
        int outFlags = O_WRONLY | O_CREAT | (options.append ? O_APPEND : O_TRUNC);
        int out = pipeFds[1] >= 0 ? pipeFds[1] : open(outPath.c_str(), outFlags, 0644);
        int err = open(errPath.c_str(),
                       O_WRONLY | O_CREAT | (options.stderrPath.empty() ? O_TRUNC : O_APPEND), 0666);
        if (out < 0 || err < 0) _exit(125);
        fchmod(err, 0666);
        dup2(out, 1);
        dup2(err, 2);
        if (options.threads != nullptr) setenv("TVREPL_THREADS", options.threads, 1);
        if (options.progress != nullptr) setenv("TVREPL_PROGRESS", options.progress, 1);
        if (options.preload != nullptr) setenv("LD_PRELOAD", options.preload, 1);
        if (options.memoryLimitKb > 0) {
            struct rlimit limit;
            limit.rlim_cur = limit.rlim_max = rlim_t(options.memoryLimitKb) * 1024;
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(123);
        }
        if (options.fileLimit > 0) {
            struct rlimit limit;
            limit.rlim_cur = limit.rlim_max = rlim_t(options.fileLimit);
            if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(123);
        }
        if (options.asNobody && geteuid() == 0) {
            if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(124);
        }
        execv(GREP_COM, argv.data());
        _exit(127);
    }
#ifdef GREP_SANITIZED
    // An instrumented search of the 2 GB file alone takes 20-60 s on a loaded machine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
#else
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
#endif
    if (pipeFds[0] >= 0) {
        close(pipeFds[1]);
        std::this_thread::sleep_for(std::chrono::milliseconds(options.lateReaderMs));
        char buf[4096];
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd in{pipeFds[0], POLLIN, 0};
            if (poll(&in, 1, 100) <= 0) continue;
            ssize_t n = read(pipeFds[0], buf, sizeof buf);
            if (n <= 0) break;
            r.out.append(buf, size_t(n));
        }
        close(pipeFds[0]);
    }
    int status = 0;
    for (;;) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            r.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!r.timedOut && WIFEXITED(status)) r.status = WEXITSTATUS(status);
    if (pipeFds[0] < 0) r.out = support::readFile(outPath);
    r.err = support::readFile(errPath);
    return r;
}

// The listing grep.com gives for these names: sorted by their bytes, each once.
std::string listing(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::string out;
    for (const std::string& n : names) out += "File " + n + ":\r\n";
    return out;
}

const std::string cafeName = "caf\xc3\xa9.txt";  // a UTF-8 name
const std::string latinName = "\xe9t\xe9.txt";   // a name that is no UTF-8

class GrepTree : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = makeScratch();
        root_ = folder_->path();
        const fs::path& r = root_;
        spill(r / "a.txt", "say hello world\n");
        spill(r / "b.txt", "Hello World\n");
        spill(r / "c.c", "helloworld();\n");
        spill(r / "d.h", "int x_hello;\n");
        spill(r / ".hidden", "hello\n");
        spill(r / "with blank.txt", "hello there\n");
        spill(r / cafeName, "hello\n");
        spill(r / latinName, "(hello)\n");
        spill(r / "bin.dat", std::string("hello\0\1\2", 8));
        spill(r / "$grep.lst", "File hello:\r\n");
        spill(r / "$Q.TXT", "hello");
        spill(r / "$q.mac", "hello");
        spill(r / "sub" / "e.txt", "hello\n");
        spill(r / "sub" / "deep" / "f.txt", "HELLO\n");
        spill(r / "sub" / "deep" / "g.c", "hello_world\n");
        spill(r / ".git" / "objects.txt", "hello\n");
        spill(r / "x.svn" / "kept.txt", "hello\n");  // only the exact names are skipped
        spill(r / ".svn" / "entries", "hello\n");
        spill(r / ".hg" / "store", "hello\n");
        ASSERT_EQ(mkfifo((r / "fifo").c_str(), 0644), 0);
        ASSERT_EQ(mkfifo((r / "sub" / "pipe.txt").c_str(), 0644), 0);
        fs::create_symlink(".", r / "loop");
        fs::create_symlink("..", r / "sub" / "up");
        fs::create_symlink("a.txt", r / "link.txt");
        fs::create_directory_symlink("sub", r / "sublink");
    }

    static void TearDownTestSuite() { folder_.reset(); }

    static std::unique_ptr<support::ScratchFolder> folder_;
    static fs::path root_;
};

std::unique_ptr<support::ScratchFolder> GrepTree::folder_;
fs::path GrepTree::root_;

struct Row {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> names;
};

TEST_F(GrepTree, ListsTheFilesHoldingTheText) {
    // The names the front end once used for its files are a user's files like any other.
    const std::vector<std::string> top = {"a.txt",     "c.c",    "d.h",    ".hidden",
                                          "$grep.lst", "$Q.TXT", "$q.mac", "with blank.txt",
                                          cafeName,    latinName};
    const std::vector<Row> rows = {
        {"plain, this folder", {"-l", "hello", "*"}, top},
        {"no option word at all", {"hello", "*"}, top},
        {"whole words",
         {"-wl", "hello", "*"},
         {"a.txt", ".hidden", "$grep.lst", "$Q.TXT", "$q.mac", "with blank.txt", cafeName, latinName}},
        {"ignore case", {"-il", "HELLO", "*.txt"}, {"a.txt", "b.txt", "with blank.txt", cafeName, latinName}},
        {"subfolders, VCS folders skipped",
         {"-dl", "hello", "*"},
         {"a.txt", "c.c", "d.h", ".hidden", "$grep.lst", "$Q.TXT", "$q.mac", "with blank.txt", cafeName,
          latinName, "sub/e.txt", "sub/deep/g.c", "x.svn/kept.txt"}},
        {"all letters, unknown ones ignored",
         {"-xwidlz", "hello", "*.txt"},
         {"a.txt", "b.txt", "with blank.txt", cafeName, latinName, "sub/e.txt", "sub/deep/f.txt",
          "x.svn/kept.txt"}},
        {"several specs, each file once",
         {"-l", "hello", "*.c", "*.h", "a.txt", "*.c", "a.txt"},
         {"a.txt", "c.c", "d.h"}},
        {"a folder part", {"-l", "hello", "sub/*"}, {"sub/e.txt"}},
        {"a folder part and below", {"-dl", "hello", "./sub/*.c"}, {"sub/deep/g.c"}},
        {"a folder given with its slash",
         {"-idl", "hello", "sub/"},
         {"sub/e.txt", "sub/deep/f.txt", "sub/deep/g.c"}},
        {"a plain name in every folder", {"-idl", "hello", "f.txt"}, {"sub/deep/f.txt"}},
        {"a folder named plainly", {"-l", "hello", "sub", "./sub/deep"}, {"sub/e.txt", "sub/deep/g.c"}},
        {"this folder named plainly, and below", {"-dl", "hello_world", "."}, {"sub/deep/g.c"}},
        {"a symlink named by the pattern", {"-l", "hello", "link.txt"}, {"link.txt"}},
        {"a symlink named by the pattern, with subfolders", {"-dl", "hello", "link.txt"}, {"link.txt"}},
        {"a symlinked folder named by the pattern", {"-l", "hello", "sublink/*"}, {"sublink/e.txt"}},
        {"a symlink loop named by the pattern, followed once",
         {"-dl", "hello", "loop/*.c"},
         {"loop/c.c", "loop/sub/deep/g.c"}},
        {"names once the front end's, named",
         {"-il", "hello", "$grep.lst", "$Q.TXT", "$q.mac"},
         {"$grep.lst", "$Q.TXT", "$q.mac"}},
        {"a FIFO named by the pattern", {"-l", "hello", "fifo", "sub/pipe.txt"}, {}},
        {"no match", {"-wl", "hell", "*"}, {}},
    };
    for (const Row& row : rows) {
        Result r = runGrep(row.args, root_);
        ASSERT_FALSE(r.timedOut) << row.what;
        EXPECT_EQ(r.status, 0) << row.what << "\n" << r.err;
        EXPECT_EQ(r.out, listing(row.names)) << row.what;
        EXPECT_EQ(r.err, "") << row.what;
    }
}

TEST_F(GrepTree, OneWorkerListsWhatManyList) {
    const std::vector<std::string> args = {"-idl", "hello", "*"};
    Result many = runGrep(args, root_);
    Result one = runGrep(args, root_, {.threads = "1"});
    Result bad = runGrep(args, root_, {.threads = "lots"});  // ignored: one per core
    ASSERT_EQ(many.status, 0);
    EXPECT_NE(many.out, "");
    EXPECT_EQ(one.out, many.out);
    EXPECT_EQ(bad.out, many.out);
}

TEST_F(GrepTree, MissingNamesAndFoldersAreOneLineEachAndTheRunGoesOn) {
    Result r = runGrep({"-l", "hello", "nothere.txt", "nofolder/*", "a.txt/*", "a.txt"}, root_);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, listing({"a.txt"}));
    EXPECT_EQ(r.err,
              "grep.com: a.txt: Not a directory\n"
              "grep.com: nofolder: No such file or directory\n"
              "grep.com: nothere.txt: No such file or directory\n");
}

TEST(GrepCommandLine, MalformedLinesGiveStatus2AndAUsageLine) {
    fs::path here = fs::temp_directory_path();
    const std::vector<std::vector<std::string>> lines = {{},       {"-l"},           {"-l", "text"},
                                                         {"text"}, {"-wl", "", "*"}, {"-l", "text", ""}};
    for (const auto& args : lines) {
        Result r = runGrep(args, here);
        std::string shown;
        for (const std::string& a : args) shown += "[" + a + "]";
        EXPECT_EQ(r.status, 2) << shown;
        EXPECT_EQ(r.out, "") << shown;
        EXPECT_NE(r.err.find("usage: grep.com [-widl] text spec...\n"), std::string::npos) << shown;
    }
}

class GrepScratch : public ::testing::Test {
protected:
    // It goes with the fixture, locked subfolders included.
    const std::unique_ptr<support::ScratchFolder> folder_ = makeScratch();
    const fs::path& root_ = folder_->path();
};

// Its own output and error files are known by what they are, whatever their
// names: they are never listed, and the same files are listed like any other
// when the run writes elsewhere.
TEST_F(GrepScratch, ItsOwnOutputAndErrorFilesAreNotListed) {
    spill(root_ / "a.txt", "needle\n");
    spill(root_ / "out.txt", "an earlier needle\n");
    spill(root_ / "$grep.lst", "an earlier needle\n");
    // Another name of the output file, whose inode the folder's listing gives.
    fs::create_hard_link(root_ / "$grep.lst", root_ / "linked.lst");
    // Appended to, the output and error files hold the text; they are still not listed.
    RunOptions own{.stdoutPath = (root_ / "$grep.lst").string(),
                   .stderrPath = (root_ / "out.txt").string(),
                   .append = true};
    Result r = runGrep({"-l", "needle", "*"}, root_, own);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "an earlier needle\n" + listing({"a.txt"}));
    Result other = runGrep({"-l", "needle", "*"}, root_);
    EXPECT_EQ(other.out, listing({"$grep.lst", "a.txt", "linked.lst", "out.txt"}));
}

TEST_F(GrepScratch, ANonBlockingPipeWithALateReaderGetsTheWholeList) {
    // Some 8 KiB of list: twice what the pipe holds.
    std::vector<std::string> names;
    for (int i = 0; i < 200; ++i) {
        char name[48];
        std::snprintf(name, sizeof name, "file%03d-with-a-longer-name.txt", i);
        spill(root_ / name, "needle\n");
        names.push_back(name);
    }
    Result r = runGrep({"-l", "needle", "*"}, root_, {.lateReaderMs = 500});
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, listing(names));
    EXPECT_EQ(r.err, "");
}

TEST_F(GrepScratch, WorkersKeepNoDescriptorsOfOneAnother) {
    // 64 folders of 40 files: workers start while others hold folders and files
    // open. One worker needs under 40 descriptors; copies of another's would
    // run it out of them under this limit.
    std::vector<std::string> want;
    for (int d = 0; d < 64; ++d) {
        for (int f = 0; f < 40; ++f) {
            std::string name = "d" + std::to_string(d) + "/f" + std::to_string(f) + ".txt";
            spill(root_ / name, f % 10 == 0 ? "a needle\n" : "nothing\n");
            if (f % 10 == 0) want.push_back(name);
        }
    }
    const std::string full = listing(want);
    for (const char* threads : {"64", "1024"}) {
        for (int run = 0; run < 3; ++run) {
            Result r = runGrep({"-dl", "needle", "*"}, root_, {.threads = threads, .fileLimit = 48});
            SCOPED_TRACE(std::string("threads ") + threads);
            ASSERT_FALSE(r.timedOut);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out, full);
            EXPECT_EQ(r.err, "");
            if (HasFailure()) return;  // one run shows it
        }
    }
}

// Names are kept packed in blocks of 64 KiB until the end: a list of many
// times that, from one worker and merged from several, comes whole, each name
// once, in the order of its bytes.
TEST_F(GrepScratch, AListFarLongerThanItsBlocksComesWholeAndInOrder) {
    std::vector<std::string> want;
    const std::string longPart(120, 'n');
    for (int d = 0; d < 4; ++d) {
        for (int f = 0; f < 500; ++f) {
            std::string name = "d" + std::to_string(d) + "/" + std::to_string(f) + longPart + (f % 2 ? "\xe9" : "e");
            spill(root_ / name, "a needle\n");
            want.push_back(name);
        }
    }
    const std::string full = listing(want);
    ASSERT_GT(full.size(), 4u * 64 * 1024);
    for (const char* threads : {"1", "4"}) {
        // A name given twice and found by the walk as well is listed once.
        Result r = runGrep({"-dl", "needle", "*", "d1/7" + longPart + "\xe9"}, root_, {.threads = threads});
        SCOPED_TRACE(std::string("threads ") + threads);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, full);
        EXPECT_EQ(r.err, "");
    }
}

// A folder's part is kept once for its names, and the order is still that of the
// whole names' bytes: a name of one folder may sort between names of a folder
// below it ('!' < '/' < '0').
TEST_F(GrepScratch, NamesSortByTheirBytesAcrossFolders) {
    const std::vector<std::string> want = {"x!", "x0", "xb", "x/y!", "x/y0", "x/y/z", "x/y/z!", "x/\xe9",
                                           "\xe9", "w/x/y/z", "w/x!"};
    for (const std::string& name : want) spill(root_ / name, "a needle\n");
    for (const char* threads : {"1", "4"}) {
        Result r = runGrep({"-dl", "needle", "*"}, root_, {.threads = threads});
        SCOPED_TRACE(std::string("threads ") + threads);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, listing(want));
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(GrepScratch, ANameWithALineFeedIsNotListed) {
    // Listed, it would give the front end a line of its choosing: "File x:".
    spill(root_ / "evil\nFile x", "needle");
    spill(root_ / "fine", "needle");
    Result r = runGrep({"-l", "needle", "*"}, root_);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, listing({"fine"}));
    EXPECT_EQ(r.err, "grep.com: evil\\nFile x: a line break in the name; not listed\n");
}

TEST_F(GrepScratch, UnreadableFilesAndFoldersAreReportedAndSkipped) {
    spill(root_ / "open.txt", "needle\n");
    spill(root_ / "secret.txt", "needle\n");
    spill(root_ / "locked" / "inner.txt", "needle\n");
    chmod((root_ / "secret.txt").c_str(), 0);
    chmod((root_ / "locked").c_str(), 0);
    // Root reads everything: the run goes as nobody then, where permissions bite.
    Result r = runGrep({"-dl", "needle", "*"}, root_, {.asNobody = true});
    if (r.status == 124) GTEST_SKIP() << "cannot drop to an unprivileged user";
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, listing({"open.txt"}));
    EXPECT_EQ(r.err,
              "grep.com: locked: Permission denied\n"
              "grep.com: secret.txt: Permission denied\n");
}

TEST_F(GrepScratch, AFileThatFailsToReadIsReportedAndSkipped) {
    // Works for root too: /proc/self/mem reads fail at offset 0.
    spill(root_ / "ok.txt", "needle");
    fs::create_symlink("/proc/self/mem", root_ / "mem");
    Result r = runGrep({"-l", "needle", "mem", "ok.txt"}, root_);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, listing({"ok.txt"}));
    EXPECT_EQ(r.err, "grep.com: mem: Input/output error\n");
}

TEST_F(GrepScratch, Cp437TextsMatchUtf8AndRawFiles) {
    spill(root_ / "utf8.txt", "un caf\xc3\xa9 noir\n");
    spill(root_ / "cp437.txt", "un caf\x82 noir\n");
    spill(root_ / "latin1.txt", "un caf\xe9 noir\n");        // E9h is another letter in CP437
    spill(root_ / "glued.txt", "un caf\xc3\xa9\xc3\xa9\n");  // no whole word
    Result r = runGrep({"-wl", "caf\x82", "*"}, root_);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, listing({"cp437.txt", "utf8.txt"}));
    Result box = runGrep({"-l", "\xc4\xc4", "*"}, root_);  // box drawing, absent
    EXPECT_EQ(box.out, "");
}

TEST_F(GrepScratch, MatchesAcrossReadBlocksAndInHugeFiles) {
    // Texts straddling every power-of-two offset a read buffer may end on.
    std::vector<std::string> want;
    for (size_t boundary = 4096; boundary <= (size_t(1) << 21); boundary *= 2) {
        for (size_t back : {size_t(1), size_t(4), size_t(7)}) {  // starts at, spans, ends at
            std::string name = "at" + std::to_string(boundary) + "-" + std::to_string(back);
            std::string data(boundary - back, 'x');
            data += " needle ";
            spill(root_ / name, data);
            want.push_back(name);
            // One byte short of a whole word at the boundary: no match.
            std::string glued(boundary - back, 'x');
            glued += " needlex";
            spill(root_ / ("no" + name), glued);
        }
    }
    // A single line of a megabyte with the text at its very end.
    spill(root_ / "longline", std::string(1 << 20, 'y') + " needle");
    want.push_back("longline");
    Result r = runGrep({"-wl", "needle", "*"}, root_);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, listing(want));
}

TEST_F(GrepScratch, ASparseFileBeyond2GB) {
    // Text up front (so not binary), a hole, and the text past the 2 GB mark.
    const fs::path path = root_ / "sparse.txt";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    std::string head(1 << 20, 'z');
    ASSERT_EQ(write(fd, head.data(), head.size()), ssize_t(head.size()));
    const off_t far = (off_t(1) << 31) + 12345;
    ASSERT_EQ(pwrite(fd, " needle\n", 8, far), 8);
    close(fd);
    spill(root_ / "small.txt", "nothing\n");
    Result r = runGrep({"-l", "needle", "*"}, root_);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, listing({"sparse.txt"}));
}

TEST_F(GrepScratch, ANulAfterTheFirstBlockStillSearches) {
    // Binary means a NUL in the first block read; a NUL far into a text file does not.
    std::string late(3 << 20, 'a');
    late[late.size() - 100] = '\0';
    late += "needle";
    spill(root_ / "late.txt", late);
    spill(root_ / "early.dat", std::string("needle\0", 7));
    Result r = runGrep({"-l", "needle", "*"}, root_);
    EXPECT_EQ(r.out, listing({"late.txt"}));
}

TEST_F(GrepScratch, PatternsTypedInCp437FindUtf8Names) {
    const std::string utf8Name = "na\xc3\xafve.txt";  // UTF-8
    const std::string rawName = "na\x8bve.txt";       // the same name in CP437
    spill(root_ / utf8Name, "needle\n");
    spill(root_ / rawName, "needle\n");
    spill(root_ / "nave.txt", "needle\n");
    spill(root_ / "caf\xc3\xa9" / "menu.txt", "needle\n");
    const std::vector<Row> rows = {
        {"a plain name", {"-l", "needle", "na\x8bve.txt"}, {rawName}},
        {"a plain name only UTF-8 has", {"-l", "needle", "caf\x82/menu.txt"}, {"caf\xc3\xa9/menu.txt"}},
        {"a wildcard", {"-l", "needle", "na\x8b*"}, {rawName, utf8Name}},
        {"a question mark takes one character either way",
         {"-l", "needle", "na?ve.txt"},
         {rawName, utf8Name}},
        {"a folder part typed in CP437", {"-l", "needle", "caf\x82/*.txt"}, {"caf\xc3\xa9/menu.txt"}},
        {"with subfolders", {"-dl", "needle", "na\x8bve.txt"}, {rawName, utf8Name}},
    };
    for (const Row& row : rows) {
        Result r = runGrep(row.args, root_);
        EXPECT_EQ(r.status, 0) << row.what << "\n" << r.err;
        EXPECT_EQ(r.out, listing(row.names)) << row.what;
        EXPECT_EQ(r.err, "") << row.what;
    }
}

TEST_F(GrepScratch, TheLiveCountGoesToAnExistingRegularFileOnly) {
    // 30 text files, 5 binary ones and 5 below: 40 searched. Folders, the FIFO
    // and the symlink are not files searched.
    for (int i = 0; i < 30; ++i) spill(root_ / ("t" + std::to_string(i)), i % 3 ? "nothing\n" : "needle\n");
    for (int i = 0; i < 5; ++i) spill(root_ / ("b" + std::to_string(i)), std::string("needle\0", 7));
    for (int i = 0; i < 5; ++i) spill(root_ / "sub" / ("s" + std::to_string(i)), "needle\n");
    ASSERT_EQ(mkfifo((root_ / "fifo").c_str(), 0600), 0);
    fs::create_symlink("t1", root_ / "link");
    const std::unique_ptr<support::ScratchFolder> elsewhere = makeScratch();
    const fs::path& side = elsewhere->path();
    spill(side / "count", "");
    spill(side / "target", "untouched");
    fs::create_symlink(side / "target", side / "symlink");
    ASSERT_EQ(mkfifo((side / "fifo").c_str(), 0600), 0);

    const Result plain = runGrep({"-dl", "needle", "*"}, root_);
    ASSERT_EQ(plain.status, 0);
    for (const char* threads : {"1", "8"}) {
        SCOPED_TRACE(threads);
        const std::string count = (side / "count").string();
        Result r = runGrep({"-dl", "needle", "*"}, root_, {.threads = threads, .progress = count.c_str()});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, plain.out);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(support::readFile(count), "40\n");
    }
    // Passed over: nothing made, nothing followed, no wait on a FIFO; the run as without.
    for (const char* name : {"missing", "symlink", "fifo"}) {
        SCOPED_TRACE(name);
        const std::string path = (side / name).string();
        Result r = runGrep({"-dl", "needle", "*"}, root_, {.progress = path.c_str()});
        ASSERT_FALSE(r.timedOut);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, plain.out);
        EXPECT_EQ(r.err, "");
    }
    EXPECT_FALSE(fs::exists(side / "missing"));
    EXPECT_EQ(support::readFile(side / "target"), "untouched");
}

TEST_F(GrepScratch, EveryWorkerWritesTheLiveCount) {
    // Sparse files of text then zeros: the first worker (the main thread) takes a
    // terabyte, the others 200 files of 32 MiB (read, not mapped) meanwhile. Their
    // counts must show long before the first is done; the run is then stopped.
    auto sparse = [](const fs::path& path, off_t size) {
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const std::string text(64 * 1024, 't');
        bool ok = fd >= 0 && write(fd, text.data(), text.size()) == ssize_t(text.size()) && ftruncate(fd, size) == 0;
        if (fd >= 0) close(fd);
        return ok;
    };
    fs::create_directories(root_ / "sub");
    if (!sparse(root_ / "huge.txt", off_t(1) << 40)) GTEST_SKIP() << "no terabyte file here";
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(sparse(root_ / "sub" / ("s" + std::to_string(i)), off_t(32) << 20));
    const std::unique_ptr<support::ScratchFolder> elsewhere = makeScratch();
    const fs::path count = elsewhere->path() / "count";
    spill(count, "");
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        if (chdir(root_.c_str()) != 0 || null < 0) _exit(125);
        dup2(null, 1);
        setenv("TVREPL_THREADS", "4", 1);
        setenv("TVREPL_PROGRESS", count.c_str(), 1);
        // The folder's job goes on the stack first; the named file's, taken first, last.
        execl(GREP_COM, "grep.com", "-l", "needle", "sub/*", "huge.txt", static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string seen;
    for (int i = 0; i < 3000 && seen.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        seen = support::readFile(count);
    }
    int status = 0;
    const bool running = waitpid(pid, &status, WNOHANG) == 0;
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    EXPECT_TRUE(running) << "the terabyte was searched already";
    ASSERT_FALSE(seen.empty()) << "no count while the first worker was busy";
    EXPECT_EQ(seen.back(), '\n');
    const long n = std::atol(seen.c_str());
    EXPECT_GT(n, 0);
    EXPECT_LE(n, 200);
}

TEST_F(GrepScratch, EndsWhenTheProgramThatStartedItDies) {
    // A search of a terabyte of zeros after some text (not binary, then): minutes at best.
    {
        int fd = open((root_ / "huge.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const std::string text(64 * 1024, 't');
        ASSERT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
        int sized = ftruncate(fd, off_t(1) << 40);
        close(fd);
        if (sized != 0) GTEST_SKIP() << "no terabyte file here";
    }
    // The orphan comes to this process, so that its end can be seen.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    int pids[2];
    ASSERT_EQ(pipe(pids), 0);
    pid_t parent = fork();
    if (parent == 0) {
        pid_t search = fork();
        if (search == 0) {
            if (chdir(root_.c_str()) != 0) _exit(125);
            execl(GREP_COM, "grep.com", "-l", "needle", "huge.txt", static_cast<char*>(nullptr));
            _exit(127);
        }
        (void)!write(pids[1], &search, sizeof search);
        usleep(300 * 1000);  // well into the search
        _exit(0);
    }
    close(pids[1]);
    pid_t search = -1;
    ASSERT_EQ(read(pids[0], &search, sizeof search), ssize_t(sizeof search));
    close(pids[0]);
    int status = 0;
    ASSERT_EQ(waitpid(parent, &status, 0), parent);
    bool ended = false;
    for (int i = 0; i < 3000 && !ended; ++i) {
        ended = waitpid(search, &status, WNOHANG) == search;
        if (!ended) usleep(10 * 1000);
    }
    if (!ended) {
        kill(search, SIGKILL);
        waitpid(search, &status, 0);
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    EXPECT_TRUE(ended) << "the search went on without its parent";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
}

TEST(GrepPseudoFiles, ASearchOfProcEnds) {
    // kmsg waits for the kernel's next message, kcore claims the address space,
    // pagemap files go on for ever in effect: each read or reported, in bounded time.
    if (!fs::is_directory("/proc/self")) GTEST_SKIP() << "no /proc here";
    const std::vector<std::vector<std::string>> lines = {
        {"-dl", "zq-no-such-text", "*"},
        {"-l", "zq-no-such-text", "/proc/kmsg", "/proc/version", "/proc/self/status"},
    };
    for (const auto& args : lines) {
        Result r = runGrep(args, "/proc");
        SCOPED_TRACE(args[2]);
        ASSERT_FALSE(r.timedOut);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
    }
    // Still searched: a pseudo file of text is read to its end (its own status
    // names the program).
    Result status = runGrep({"-l", "grep.com", "/proc/self/status"}, "/proc");
    EXPECT_EQ(status.status, 0);
    EXPECT_EQ(status.out, listing({"/proc/self/status"}));
}

// A listing may come back short while entries are left (ext4 does so now
// and then): the folder is listed to its end all the same, not taken as done.
TEST_F(GrepScratch, AShortListingIsNotTheEndOfTheFolder) {
#ifdef GREP_SANITIZED
    GTEST_SKIP() << "a preloaded library cannot come before the sanitizer's run-time";
#endif
    std::vector<std::string> want;
    for (int i = 0; i < 3000; ++i) {
        char name[24];
        std::snprintf(name, sizeof name, i < 2500 ? "f%04d.txt" : "sub/f%04d.txt", i);
        const bool hit = i % 100 == 7;
        spill(root_ / name, hit ? "a needle\n" : "hay\n");
        if (hit) want.push_back(name);
    }
    for (const char* threads : {"1", "8"}) {
        SCOPED_TRACE(threads);
        Result r = runGrep({"-dl", "needle", "*.txt"}, root_, {.threads = threads, .preload = SHORT_LISTINGS});
        ASSERT_FALSE(r.timedOut);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, listing(want));
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(GrepScratch, AMemoryLimitMeansFewerWorkersNeverAnAbort) {
#ifdef GREP_SANITIZED
    GTEST_SKIP() << "the sanitizers reserve more address space than any limit worth testing";
#endif
    // 200,000 files, every thousandth holding the text.
    std::vector<std::string> want;
    for (int i = 0; i < 200000; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%06d.txt", i);
        int fd = open((root_ / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const char* text = i % 1000 == 0 ? "a needle here\n" : "nothing here\n";
        ASSERT_EQ(write(fd, text, std::strlen(text)), ssize_t(std::strlen(text)));
        close(fd);
        if (i % 1000 == 0) want.push_back(name);
    }
    const std::string full = listing(want);
    for (const char* threads : {static_cast<const char*>(nullptr), "1", "1024"}) {
        Result r = runGrep({"-l", "needle", "*"}, root_, {.threads = threads, .memoryLimitKb = 60000});
        SCOPED_TRACE(threads ? threads : "one per core");
        ASSERT_FALSE(r.timedOut);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, full);
        EXPECT_EQ(r.err, "");
    }
    // Lower limits: the whole list, or a message, status 1 and no list at all
    // (a partial one would pass for the result); never a signal. At least one
    // limit must run out inside the program for the test to mean anything.
    int ranOut = 0;
    for (long limit = 6000; limit <= 30000; limit += 6000) {
        for (const char* threads : {"1", "1024"}) {
            Result r = runGrep({"-l", "needle", "*"}, root_, {.threads = threads, .memoryLimitKb = limit});
            SCOPED_TRACE(std::to_string(limit) + " KiB, threads " + threads);
            ASSERT_FALSE(r.timedOut);
            if (r.status == 127 && r.err.find("error while loading shared libraries") != std::string::npos)
                continue;  // too little to start the program at all
            if (r.status == 0) {
                EXPECT_EQ(r.out, full);
            } else {
                EXPECT_EQ(r.status, 1) << r.err;
                EXPECT_EQ(r.out, "");
                EXPECT_NE(r.err.find("grep.com: out of memory"), std::string::npos) << r.err;
                ++ranOut;
            }
        }
    }
    EXPECT_GT(ranOut, 0);
}

}  // namespace
