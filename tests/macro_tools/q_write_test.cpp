// How q.exe writes a user's file (TVREPL_CONFIRM=all, so no screen is
// needed): killed at each step of each way of writing, the file holds the
// old or the new content, or the old content is in the copy the next run
// names; everything the file had (ACL, attributes, owner, group, links,
// holes) is kept, for root and for another user; the line TVREPL_REPORT
// gets; what a killed run leaves is tidied by the next one.
#include "terminal_fixture.h"

#include "posix/fd.h"

#include <fcntl.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <fstream>
#include <sstream>

namespace macrotest {
namespace {

constexpr int waitMs = 20000;
constexpr uid_t nobodyId = 65534;

// 24,000 bytes; with foo -> X the new content is 20,000, so a kill between
// the overwrite and the truncation leaves a mix.
std::string oldText() {
    std::string s;
    for (int i = 0; i < 2000; ++i) s += "foo bar baz\n";
    return s;
}
std::string newText() {
    std::string s;
    for (int i = 0; i < 2000; ++i) s += "X bar baz\n";
    return s;
}

std::string capture(const std::vector<std::string>& argv) {
    std::string command;
    for (const std::string& a : argv) command += "'" + a + "' ";
    FILE* p = ::popen((command + "2>&1").c_str(), "r");
    if (!p) return "(cannot run)";
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
    return out;
}

// getfacl and getfattr as they print the file, its name left out.
std::string aclAndAttributes(const fs::path& file) {
    return capture({"getfacl", "-cp", file.string()}) +
           capture({"getfattr", "-d", "-m", "-", "--absolute-names", file.string()}).substr(
               file.string().size() + 8);  // past "# file: <name>\n"
}

class QWriteTest : public ScratchTest {
protected:
    void SetUp() override {
        env = tvterm::with(tvterm::defaultEnvironment(), "TVREPL_CONFIRM=all");
        env = tvterm::with(env, "XDG_STATE_HOME=" + (dir / "state").string());
        env = tvterm::with(env, "TMPDIR=" + (dir / "tmp").string());
        env = tvterm::with(env, "EDITOR=/bin/false");
        fs::create_directory(dir / "tmp");
        compile(findReplaceSource("foo", "X", ""));
    }

    tvterm::DetachedRun runQ(const std::string& file, const std::vector<std::string>& before = {},
                             const tvterm::Environment* e = nullptr) {
        std::vector<std::string> argv = before;
        argv.insert(argv.end(), {Q_EXE, file, "-e$q.mac"});
        tvterm::Environment use = e ? *e : env;
        // The leak check of a sanitized build cannot run under ptrace.
        if (!before.empty() && before[0] == "strace") use = tvterm::with(use, "ASAN_OPTIONS=detect_leaks=0");
        return tvterm::runDetached(argv, use, waitMs, dir.string());
    }

    // Names beginning ".tvrepl-" in `folder`.
    static std::vector<std::string> copiesIn(const fs::path& folder) {
        std::vector<std::string> found;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder, ec))
            if (e.path().filename().string().rfind(".tvrepl-", 0) == 0) found.push_back(e.path().string());
        return found;
    }
    std::vector<std::string> records() const {
        std::vector<std::string> found;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir / "state" / "tvrepl", ec)) found.push_back(e.path().string());
        return found;
    }

    tvterm::Environment env;
};

bool straceWorks() {
    if (onPath("strace").empty()) return false;
    return std::system("strace -o /dev/null true >/dev/null 2>&1") == 0;
}

// SIGKILL at the entry of the Nth call of a system call of each step; the
// counts follow the order of the calls on each way (record written and
// synced, its folder synced, copy made, written, synced, ...).
TEST_F(QWriteTest, AKillAtAnyStepLeavesOldOrNewContentOrTheOldInTheCopyNamed) {
    if (!straceWorks()) GTEST_SKIP() << "strace cannot trace here";
    enum class File { old, fresh, mix };
    struct Case {
        const char* step;
        bool hardLink;       // a second name: the file is written in place
        const char* inject;  // strace's syscall:when
        File file;
        bool copyKept;  // the old content is in a copy the next run names
    };
    const std::vector<Case> cases = {
        {"in place: the record being synced", true, "fsync:when=1", File::old, false},
        {"in place: the copy being written", true, "write:when=1", File::old, false},
        {"in place: the copy whole, not yet marked", true, "pwrite64:when=2", File::old, false},
        {"in place: the overwrite starting", true, "write:when=2", File::old, true},
        {"in place: new bytes over old, not cut", true, "ftruncate:when=3", File::mix, true},
        {"in place: the new content being synced", true, "fsync:when=5", File::fresh, true},
        {"in place: the copy being removed", true, "unlink:when=1", File::fresh, true},
        {"in place: the record being removed", true, "unlink:when=2", File::fresh, false},
        {"rename: the new copy being given the owner", false, "fchown:when=1", File::old, false},
        {"rename: the new copy being renamed", false, "rename:when=1", File::old, false},
        {"rename: the record being removed", false, "unlink:when=1", File::fresh, false},
    };
    const std::string file = (dir / "f.txt").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        fs::remove_all(dir / "state");
        fs::remove(dir / "g.txt");
        writeFile(dir / "f.txt", oldText());
        if (c.hardLink) fs::create_hard_link(dir / "f.txt", dir / "g.txt");
        auto killed = runQ("f.txt", {"strace", "-o", "/dev/null", "-e", std::string("inject=") + c.inject + ":signal=SIGKILL"});
        ASSERT_EQ(killed.status.signal, SIGKILL) << tvterm::describe(killed.status) << killed.err;

        std::string now = readFile(dir / "f.txt");
        switch (c.file) {
        case File::old: EXPECT_EQ(now, oldText()); break;
        case File::fresh: EXPECT_EQ(now, newText()); break;
        case File::mix: EXPECT_EQ(now, newText() + oldText().substr(newText().size())); break;
        }
        if (c.hardLink) {
            EXPECT_EQ(readFile(dir / "g.txt"), now) << "one file under two names";
        }

        // The next run, on another file: a copy that holds the only old
        // content is named, never removed; every other one is removed.
        writeFile(dir / "other.txt", "nothing to replace\n");
        auto next = runQ("other.txt");
        EXPECT_EQ(next.status.code, 0) << next.err;
        std::vector<std::string> left = copiesIn(dir);
        if (c.copyKept) {
            ASSERT_EQ(left.size(), 1u) << next.err;
            EXPECT_EQ(readFile(left[0]), oldText());
            EXPECT_EQ(next.err, "q.exe: a write of " + file + " was stopped; its old content is kept in " + left[0] + "\n");
            EXPECT_EQ(records().size(), 1u);
            // Named again by every run until the user deals with it.
            EXPECT_EQ(runQ("other.txt").err, next.err);
            fs::remove(left[0]);
            EXPECT_EQ(runQ("other.txt").err, "");
        } else {
            EXPECT_EQ(left, std::vector<std::string>{}) << next.err;
            EXPECT_EQ(next.err, "");
        }
        EXPECT_EQ(records(), std::vector<std::string>{}) << "no record outlives its copy";
    }
}

// A step that fails (strace makes the call fail): the run says so and
// ends with status 1, the file keeps its old content or, when even putting
// it back fails, the copy that holds it is named then and by the next run.
TEST_F(QWriteTest, AFailedStepIsReportedAndTheOldContentIsKept) {
    if (!straceWorks()) GTEST_SKIP() << "strace cannot trace here";
    struct Case {
        const char* step;
        bool hardLink;
        const char* inject;
        bool copyKept;
    };
    const std::vector<Case> cases = {
        {"in place: the overwrite fails, the old bytes go back", true, "write:when=2:error=ENOSPC", false},
        {"in place: cutting fails, and again when putting back", true, "ftruncate:when=3+:error=EIO", true},
        {"rename: the new copy does not sync", false, "fsync:when=3:error=EIO", false},
        {"rename: the rename fails", false, "rename:error=EXDEV", false},
    };
    const std::string file = (dir / "f.txt").string();
    writeFile(dir / "other.txt", "nothing to replace\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        fs::remove_all(dir / "state");
        fs::remove(dir / "g.txt");
        writeFile(dir / "f.txt", oldText());
        if (c.hardLink) fs::create_hard_link(dir / "f.txt", dir / "g.txt");
        writeFile(dir / "report", "");
        tvterm::Environment e = tvterm::with(env, "TVREPL_REPORT=" + (dir / "report").string());
        auto r = runQ("f.txt", {"strace", "-o", "/dev/null", "-e", std::string("inject=") + c.inject}, &e);
        EXPECT_EQ(r.status.code, 1) << tvterm::describe(r.status) << r.err;
        EXPECT_EQ(readFile(dir / "report"), "refused failed\n");
        std::vector<std::string> left = copiesIn(dir);
        if (c.copyKept) {
            ASSERT_EQ(left.size(), 1u) << r.err;
            EXPECT_EQ(readFile(left[0]), oldText());
            EXPECT_NE(r.err.find("its old content is kept in " + left[0]), std::string::npos) << r.err;
            EXPECT_EQ(runQ("other.txt").err,
                      "q.exe: a write of " + file + " was stopped; its old content is kept in " + left[0] + "\n");
            fs::remove(left[0]);
        } else {
            EXPECT_EQ(readFile(dir / "f.txt"), oldText());
            EXPECT_EQ(left, std::vector<std::string>{}) << r.err;
            EXPECT_NE(r.err.find("q.exe: cannot write f.txt: "), std::string::npos) << r.err;
        }
        EXPECT_EQ(runQ("other.txt").err, "");
        EXPECT_EQ(records(), std::vector<std::string>{});
    }
}

// The front end looks too, and names the copy once its screen is gone.
TEST_F(QWriteTest, TheFrontEndNamesALeftCopyToo) {
    if (!straceWorks()) GTEST_SKIP() << "strace cannot trace here";
    writeFile(dir / "f.txt", oldText());
    fs::create_hard_link(dir / "f.txt", dir / "g.txt");
    auto killed = runQ("f.txt", {"strace", "-o", "/dev/null", "-e", "inject=ftruncate:when=3:signal=SIGKILL"});
    ASSERT_EQ(killed.status.signal, SIGKILL) << tvterm::describe(killed.status);
    std::vector<std::string> left = copiesIn(dir);
    ASSERT_EQ(left.size(), 1u);
    auto r = tvterm::runDetached({TVREPL_PROGRAM, "--help"}, env, waitMs, dir.string());
    EXPECT_NE(r.err.find("tvrepl: a write of " + (dir / "f.txt").string() +
                         " was stopped; its old content is kept in " + left[0] + "\n"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(fs::exists(left[0]));
}

// A run that is gone left its private folder: the next run removes it,
// only when the folder says whose it was and that process runs no more.
TEST_F(QWriteTest, PrivateFoldersOfRunsThatAreGoneAreRemoved) {
    std::string pid = std::to_string(::getpid());
    std::ifstream statFile("/proc/self/stat");
    std::string stat((std::istreambuf_iterator<char>(statFile)), {});
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string start;
    for (int i = 3; i <= 22; ++i) fields >> start;
    struct Case {
        std::string name;
        mode_t mode;
        bool removed;
    };
    // q.exe's editor scripts are files: the same rule, and private.
    const std::vector<Case> scripts = {
        {"tvrepl-q-" + pid + "-1-aBcDeF.vim", 0600, true},
        {"tvrepl-q-" + pid + "-1-aBcDeF.el", 0600, true},
        {"tvrepl-q-" + pid + "-" + start + "-aBcDeF.vim", 0600, false},
        {"tvrepl-q-" + pid + "-1-aBcDeG.vim", 0644, false},
        {"tvrepl-q-" + pid + "-1-aBcDeF.txt", 0600, false},
    };
    for (const Case& c : scripts) {
        writeFile(dir / "tmp" / c.name, "\" script\n");
        ::chmod((dir / "tmp" / c.name).c_str(), c.mode);
    }
    const std::vector<Case> cases = {
        {"tvrepl-" + pid + "-1-aBcDeF", 0700, true},           // the pid now has another process
        {"tvseek-" + pid + "-1-aBcDeF", 0700, true},
        {"tvrepl-" + pid + "-" + start + "-aBcDeF", 0700, false},  // this test: alive
        {"tvrepl-" + pid + "-2-aBcDeF", 0755, false},          // not made private: not one of ours
        {"other-" + pid + "-1-aBcDeF", 0700, false},
        {"tvrepl-aBcDeF", 0700, false},                        // says nothing of its run
    };
    for (const Case& c : cases) {
        fs::create_directory(dir / "tmp" / c.name);
        writeFile(dir / "tmp" / c.name / "$grep.lst", "File x:\r\n");
        ::chmod((dir / "tmp" / c.name).c_str(), c.mode);
    }
    writeFile(dir / "other.txt", "nothing\n");
    auto r = runQ("other.txt");
    EXPECT_EQ(r.status.code, 0) << r.err;
    for (const auto* list : {&cases, &scripts})
        for (const Case& c : *list) EXPECT_EQ(!fs::exists(dir / "tmp" / c.name), c.removed) << c.name;
}

// Root and another user, a new copy renamed over the file and an in-place
// write: getfacl and getfattr see the same before and after, owner and
// group stay, and the group bits are the file's, not its ACL mask.
TEST_F(QWriteTest, AclAttributesOwnerAndGroupAreKept) {
    if (onPath("getfacl").empty() || onPath("setfacl").empty() || onPath("setfattr").empty())
        GTEST_SKIP() << "acl and attr tools missing";
    // Another user only where we may become one.
    const bool root = ::geteuid() == 0 && !onPath("setpriv").empty();
    ::chmod(dir.c_str(), 0755);
    ::chmod((dir / "$q.mac").c_str(), 0644);
    fs::create_directory(dir / "nobody-state");
    ::chown((dir / "nobody-state").c_str(), nobodyId, nobodyId);
    fs::create_directory(dir / "setgid");
    ::chown((dir / "setgid").c_str(), 0, nobodyId);
    ::chmod((dir / "setgid").c_str(), 02777);
    struct Case {
        const char* what;
        const char* name;
        bool asNobody;
        bool hardLink;
        uid_t owner;
        gid_t group;
        mode_t mode;
        bool sameInode;  // written in place
    };
    const std::string longest(255, 'n');  // no longer name fits: nor does one made from it
    const std::vector<Case> cases = {
        {"root, own file: renamed", "f.txt", false, false, 0, 0, 0640, false},
        {"root, a name of 255 bytes: renamed", longest.c_str(), false, false, 0, 0, 0640, false},
        {"root, two names: in place", "f.txt", false, true, 0, 0, 0640, true},
        {"root, setgid folder: the file's group stays", "setgid/f.txt", false, false, 0, 0, 0640, false},
        {"nobody, root's 0666 file, folder not writable: in place", "f.txt", true, false, 0, 0, 0666, true},
        {"nobody, root's file in a folder it may write: in place", "setgid/f.txt", true, false, 0, 0, 0666, true},
        {"nobody, own file: renamed", "setgid/f.txt", true, false, nobodyId, nobodyId, 0640, false},
        {"nobody, own file of a group it is not in: in place", "setgid/f.txt", true, false, nobodyId, 0, 0640,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!root && c.asNobody) continue;  // CI runs as root
        fs::path f = dir / c.name;
        fs::remove(dir / "link.txt");
        fs::remove(f);
        writeFile(f, "x foo\n");
        // Rows run as ourselves name root's ids: whoever runs them.
        ::chown(f.c_str(), c.asNobody ? c.owner : ::geteuid(), c.asNobody ? c.group : ::getegid());
        ::chmod(f.c_str(), c.mode);
        if (c.hardLink) fs::create_hard_link(f, dir / "link.txt");
        ASSERT_EQ(capture({"setfacl", "-m", "u:nobody:rw,g::r,m::rw", f.string()}), "");
        ASSERT_EQ(capture({"setfattr", "-n", "user.tag", "-v", "kept", f.string()}), "");
        std::string before = aclAndAttributes(f);
        ASSERT_NE(before.find("user:nobody:rw-"), std::string::npos) << before;
        ASSERT_NE(before.find("user.tag=\"kept\""), std::string::npos) << before;
        struct stat was {};
        ::stat(f.c_str(), &was);
        tvterm::Environment e = env;
        std::vector<std::string> prefix;
        if (c.asNobody) {
            prefix = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
            e = tvterm::with(e, "XDG_STATE_HOME=" + (dir / "nobody-state").string());
        }
        auto r = runQ(c.name, prefix, &e);
        EXPECT_EQ(r.status.code, 0) << r.err;
        EXPECT_EQ(readFile(f), "x X\n") << r.err;
        EXPECT_EQ(aclAndAttributes(f), before);
        struct stat now {};
        ::stat(f.c_str(), &now);
        EXPECT_EQ(now.st_uid, was.st_uid);
        EXPECT_EQ(now.st_gid, was.st_gid);
        EXPECT_EQ(now.st_mode, was.st_mode);
        EXPECT_EQ(now.st_ino == was.st_ino, c.sameInode);
        if (c.hardLink) {
            EXPECT_EQ(readFile(dir / "link.txt"), "x X\n");
        }
        EXPECT_EQ(copiesIn(f.parent_path()), std::vector<std::string>{});
    }
}

// A file system flag (chattr's no-dump) that a new file would not get: the
// file is written in place and keeps it.
TEST_F(QWriteTest, AFileSystemFlagIsKept) {
    writeFile(dir / "f.txt", "x foo\n");
    if (onPath("chattr").empty() || capture({"chattr", "+d", (dir / "f.txt").string()}) != "")
        GTEST_SKIP() << "no chattr flags here";
    struct stat was {};
    ::stat((dir / "f.txt").c_str(), &was);
    auto r = runQ("f.txt");
    EXPECT_EQ(r.status.code, 0) << r.err;
    EXPECT_EQ(readFile(dir / "f.txt"), "x X\n");
    struct stat now {};
    ::stat((dir / "f.txt").c_str(), &now);
    EXPECT_EQ(now.st_ino, was.st_ino);
    EXPECT_EQ(capture({"lsattr", (dir / "f.txt").string()}).substr(0, 7), "------d");
}

// Holes the replacement does not touch stay holes, on either way.
TEST_F(QWriteTest, SparseFilesKeepTheirHoles) {
    for (auto [replacement, hardLink] : {std::pair{"X", false}, std::pair{"X", true},
                                         std::pair{"longer", false}, std::pair{"longer", true}}) {
        SCOPED_TRACE(std::string(replacement) + (hardLink ? ", in place" : ", renamed"));
        compile(findReplaceSource("foo", replacement, ""));
        fs::remove(dir / "s.bin");
        fs::remove(dir / "link.bin");
        {
            posix::Fd fd(::open((dir / "s.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
            ASSERT_GE(fd.get(), 0);
            ASSERT_EQ(::pwrite(fd.get(), "foo\n", 4, 0), 4);
            ASSERT_EQ(::pwrite(fd.get(), "foo\n", 4, 8 << 20), 4);
        }
        if (hardLink) fs::create_hard_link(dir / "s.bin", dir / "link.bin");
        struct stat was {};
        ::stat((dir / "s.bin").c_str(), &was);
        if (was.st_blocks * 512 > (1 << 20)) GTEST_SKIP() << "this file system keeps no holes";
        auto r = runQ("s.bin");
        EXPECT_EQ(r.status.code, 0) << r.err;
        const std::string by = replacement;
        std::string expected = by + "\n" + std::string((8 << 20) - 4, '\0') + by + "\n";
        EXPECT_EQ(readFile(dir / "s.bin"), expected);
        struct stat now {};
        ::stat((dir / "s.bin").c_str(), &now);
        EXPECT_LE(now.st_blocks * 512, 64 * 1024) << "8 MiB of hole filled in: " << now.st_blocks << " blocks";
    }
}

// TVREPL_CONFIRM=all replaces without a question or an editor, vim and
// emacs included, and TVREPL_REPORT gets one line saying how it went.
TEST_F(QWriteTest, ReplaceAllAndTheReportLine) {
    fs::create_directory(dir / "bin");
    writeExecutable(dir / "bin" / "vim", "#!/bin/sh\necho ran > \"$RECORD\"\n");
    writeExecutable(dir / "bin" / "emacs", "#!/bin/sh\necho ran > \"$RECORD\"\n");
    tvterm::Environment base = tvterm::with(env, "PATH=" + (dir / "bin").string() + ":/usr/bin:/bin");
    base = tvterm::with(base, "RECORD=" + (dir / "record").string());
    base = tvterm::with(base, "TVREPL_REPORT=" + (dir / "report").string());
    struct Case {
        const char* what;
        std::function<void()> make;  // makes f.txt
        const char* editor;
        int status;
        std::string report;
        std::string after;  // f.txt afterwards, when it is a file
    };
    auto plain = [&](const std::string& text, mode_t mode) {
        return [&, text, mode] {
            writeFile(dir / "f.txt", text);
            ::chmod((dir / "f.txt").c_str(), mode);
        };
    };
    const std::vector<Case> cases = {
        {"three occurrences, vim chosen", plain("foo foo\nfoo\n", 0644), "vim", 0, "replaced 3\n", "X X\nX\n"},
        {"emacs chosen", plain("a foo\n", 0644), "emacs", 0, "replaced 1\n", "a X\n"},
        {"no occurrence", plain("bar\n", 0644), "vim", 0, "kept\n", "bar\n"},
        {"read-only", plain("foo\n", 0444), "vim", 0, "refused read-only\n", "foo\n"},
        {"missing", [] {}, "vim", 1, "refused missing\n", ""},
        {"a FIFO", [&] { ::mkfifo((dir / "f.txt").c_str(), 0644); }, "vim", 1, "refused not-a-regular-file\n", ""},
        {"a folder", [&] { fs::create_directory(dir / "f.txt"); }, "vim", 1, "refused not-a-regular-file\n", ""},
        {"larger than the walk takes",
         [&] {
             writeFile(dir / "f.txt", "foo\n");
             fs::resize_file(dir / "f.txt", (uintmax_t{1} << 30) + 1);
         },
         "vim", 1, "refused failed\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir / "f.txt");
        fs::remove(dir / "record");
        writeFile(dir / "report", "earlier\n");
        c.make();
        tvterm::Environment e = tvterm::with(base, std::string("EDITOR=") + c.editor);
        auto r = runQ("f.txt", {}, &e);
        EXPECT_EQ(r.status.code, c.status) << r.err;
        EXPECT_EQ(r.out, "") << "nothing on the terminal";
        EXPECT_EQ(readFile(dir / "report"), "earlier\n" + c.report);
        if (!c.after.empty()) {
            EXPECT_EQ(readFile(dir / "f.txt"), c.after);
        }
        EXPECT_FALSE(fs::exists(dir / "record")) << "no editor runs";
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), c.status == 0 && c.report != "refused read-only\n" ? 0 : 1)
            << r.err;
    }
    fs::remove_all(dir / "f.txt");

    // The report file is only ever appended to: never made, never a link
    // followed, never a FIFO waited on.
    writeFile(dir / "f.txt", "foo\n");
    writeFile(dir / "elsewhere", "untouched\n");
    fs::create_symlink("elsewhere", dir / "link");
    ::mkfifo((dir / "fifo").c_str(), 0600);
    for (const char* report : {"absent", "link", "fifo"}) {
        SCOPED_TRACE(report);
        tvterm::Environment e = tvterm::with(base, std::string("TVREPL_REPORT=") + (dir / report).string());
        auto r = runQ("f.txt", {}, &e);
        EXPECT_EQ(r.status.code, 0) << r.err;
    }
    EXPECT_FALSE(fs::exists(dir / "absent"));
    EXPECT_EQ(readFile(dir / "elsewhere"), "untouched\n");
}

}  // namespace
}  // namespace macrotest
