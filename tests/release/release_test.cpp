// The release as a user receives it: `cmake --install` into a scratch prefix,
// moved somewhere else afterwards; the manual pages; the Debian package
// unpacked into a scratch root. The installed programs run in a
// pseudo-terminal with the real companions of the install.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/term_session.h"

namespace fs = std::filesystem;
using support::readFile;
using tvterm::TermSession;

namespace {

const int waitMs = 10000;
const int toolMs = 120000;  // cmake, cpack, man: generous on a loaded machine

const char* const pageNames[] = {"tvrepl", "tvseek", "grep.com", "qmac.exe", "q.exe"};

// The first executable `name` along this process's PATH, or empty.
std::string which(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return {};
    std::stringstream dirs(path);
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (dir.empty()) continue;
        fs::path candidate = fs::path(dir) / name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return {};
}

using support::writeExecutable;
using support::writeFile;

tvterm::DetachedRun run(const std::vector<std::string>& argv, const std::string& cwd = {},
                        tvterm::Environment env = tvterm::defaultEnvironment()) {
    return tvterm::runDetached(argv, env, toolMs, cwd);
}

std::string describeRun(const tvterm::DetachedRun& r) {
    return tvterm::describe(r.status) + "\nstdout:\n" + r.out + "\nstderr:\n" + r.err;
}

bool succeeded(const tvterm::DetachedRun& r) { return r.status.exited && r.status.code == 0; }

// Runs of blanks and line ends as one blank: a justified manual page may
// stretch the spaces of a quoted text.
std::string squeezed(const std::string& text) {
    std::string out;
    for (char c : text) {
        bool blank = c == ' ' || c == '\n' || c == '\t';
        if (blank && (out.empty() || out.back() == ' ')) continue;
        out += blank ? ' ' : c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Terminal columns of a UTF-8 line: one per character.
size_t columns(const std::string& line) {
    size_t n = 0;
    for (unsigned char c : line) n += (c & 0xC0) != 0x80;
    return n;
}

// Every file below `prefix` must be one of the release's, with the right
// permissions; manual pages count with or without their compression.
void expectLayout(const fs::path& prefix) {
    std::set<std::string> expected = {
        // clang-format off
        "bin/tvrepl", "bin/tvseek",
        "libexec/tvrepl/grep.com", "libexec/tvrepl/qmac.exe", "libexec/tvrepl/q.exe",
        // clang-format on
        "share/doc/tvrepl/README.md",
    };
    for (const char* page : pageNames) expected.insert(std::string("share/man/man1/") + page + ".1");
    for (const auto& entry : fs::directory_iterator(fs::path(TV_SOURCE_DIR) / "docs"))
        if (entry.path().extension() == ".svg")
            expected.insert("share/doc/tvrepl/docs/" + entry.path().filename().string());
    std::set<std::string> found;
    ASSERT_TRUE(fs::is_directory(prefix)) << prefix;
    for (const auto& entry : fs::recursive_directory_iterator(prefix)) {
        if (entry.is_directory()) continue;
        std::string name = fs::relative(entry.path(), prefix).string();
        EXPECT_TRUE(entry.is_regular_file() && !entry.is_symlink()) << name;
        bool program = name.rfind("bin/", 0) == 0 || name.rfind("libexec/", 0) == 0;
        EXPECT_EQ(access(entry.path().c_str(), X_OK) == 0, program) << name << ": executable bit";
        if (name.size() > 3 && name.compare(name.size() - 3, 3, ".gz") == 0) {
            EXPECT_EQ(readFile(entry.path()).substr(0, 2), "\x1f\x8b") << name;
            name.resize(name.size() - 3);
        }
        found.insert(name);
    }
    EXPECT_EQ(found, expected);
}

// One installed prefix, moved after the install, shared by the tests below.
class InstalledRelease : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        scratch = new support::ScratchFolder("tvrepl-release");
        fs::path first = *scratch / "first" / "prefix";
        auto r = run({TV_CMAKE, "--install", TV_BUILD_DIR, "--prefix", first.string()});
        installLog = new std::string(describeRun(r));
        installed = succeeded(r);
        // The programs must not remember where they were installed.
        prefix = new fs::path(*scratch / "moved" / "deeper" / "prefix");
        fs::create_directories(prefix->parent_path());
        if (installed) fs::rename(first, *prefix);
    }
    static void TearDownTestSuite() {
        delete scratch;
        delete prefix;
        delete installLog;
    }
    void SetUp() override { ASSERT_TRUE(installed) << *installLog; }

    static support::ScratchFolder* scratch;
    static fs::path* prefix;
    static std::string* installLog;
    static bool installed;
};
support::ScratchFolder* InstalledRelease::scratch;
fs::path* InstalledRelease::prefix;
std::string* InstalledRelease::installLog;
bool InstalledRelease::installed;

// A folder to search and a stand-in editor that records its arguments.
struct RunFolder {
    fs::path root;
    fs::path work, emptyBin, editorLog;

    explicit RunFolder(const fs::path& base) : root(base) {
        work = root / "work";
        emptyBin = root / "empty-bin";
        editorLog = root / "editor.log";
        fs::create_directories(work);
        fs::create_directories(emptyBin);
        writeFile(work / "notes.txt", "a needle in here\n");
        writeFile(work / "other.txt", "nothing to see\n");
        writeExecutable(root / "record-editor",
                        "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"$EDITOR_LOG\"\n");
    }

    // PATH names only `pathDir`: every companion not found there must come
    // from the install.
    tvterm::Environment environment(const fs::path& pathDir) const {
        auto env = tvterm::defaultEnvironment();
        env = tvterm::with(env, "PATH=" + pathDir.string());
        env = tvterm::with(env, "VISUAL=" + (root / "record-editor").string());
        env = tvterm::with(env, "EDITOR_LOG=" + editorLog.string());
        env = tvterm::with(env, "TVREPL_THREADS");
        return env;
    }

    std::unique_ptr<TermSession> start(const fs::path& program, const tvterm::Environment& env) const {
        tvterm::StartOptions options;
        options.cwd = work.string();
        std::string error;
        auto session = TermSession::start({program.string()}, env, options, &error);
        EXPECT_NE(session, nullptr) << error;
        return session;
    }

    void expectCleanEnd(TermSession& session) const {
        tvterm::ExitStatus status = session.waitExit(waitMs);
        EXPECT_TRUE(status.exited) << tvterm::describe(status) << session.dump();
        EXPECT_EQ(status.code, 0) << session.dump();
        for (const char* temp : {"$grep.lst", "$q.txt", "$q.mac"})
            EXPECT_FALSE(fs::exists(work / temp)) << temp;
    }
};

struct ProgramCase {
    const char* name;
    const char* dialogKeys;  // Find, (Put,) Path, Mode
    const char* prompt;
    // q.exe's own screen (editors other than vim and emacs): its prompt, the
    // key that opens the editor, and the key once the screen is back ("":
    // it does not come back).
    const char* screenPrompt;
    const char* afterEditor;
};
const ProgramCase programCases[] = {
    {"tvrepl", "needle\rpin\r*.txt\r\r", "Edit it? Y/N", "Replace?", ""},
    {"tvseek", "needle\r*.txt\r\r", "View it? Y/N", "Go to?", "q"},
};

// A whole run with the companions of `usr`: grep.com lists the one file
// that holds the text, qmac.exe compiles the macro (or the review window
// never comes), q.exe starts the editor on the accepted file.
void expectRunWithOwnCompanions(const fs::path& usr, const fs::path& scratchBase) {
    for (const ProgramCase& c : programCases) {
        SCOPED_TRACE(c.name);
        RunFolder folder(scratchBase / c.name);
        auto session = folder.start(usr / "bin" / c.name, folder.environment(folder.emptyBin));
        ASSERT_TRUE(session);
        ASSERT_TRUE(session->waitForText("Find:", waitMs)) << session->dump();
        session->send(c.dialogKeys);
        ASSERT_TRUE(session->waitFor(
            [&](const TermSession& s) { return s.contains(c.prompt) && s.contains("notes.txt"); }, waitMs))
            << session->dump();
        EXPECT_FALSE(session->contains("other.txt"));
        session->send("y");
        ASSERT_TRUE(session->waitForText(c.screenPrompt, waitMs)) << session->dump();
        size_t entries = tvterm::altScreenEntries(*session);
        session->send("e");
        if (*c.afterEditor) {
            // q.exe's screen entered once more, after the editor.
            ASSERT_TRUE(session->waitFor(
                [&](const TermSession& s) {
                    return tvterm::altScreenEntries(s) > entries && s.contains(c.screenPrompt);
                },
                waitMs))
                << session->dump();
            session->send(c.afterEditor);
        }
        folder.expectCleanEnd(*session);
        EXPECT_EQ(readFile(folder.editorLog), "notes.txt\n");
    }
}

TEST_F(InstalledRelease, LaysOutProgramsCompanionsAndPages) { expectLayout(*prefix); }

TEST_F(InstalledRelease, ProgramsFindTheirCompanionsAfterThePrefixMoved) {
    expectRunWithOwnCompanions(*prefix, *scratch / "runs");
}

// A companion of the user's own, first in PATH, is the one that runs; the
// ones it does not replace still come from the install.
TEST_F(InstalledRelease, OwnCompanionFirstInPathWins) {
    RunFolder folder(*scratch / "own-grep");
    fs::path mine = folder.root / "mine";
    fs::create_directories(mine);
    writeExecutable(
        mine / "grep.com",
        "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$EDITOR_LOG.grep\"\nprintf 'File mine.txt:\\r\\n'\n");
    writeFile(folder.work / "mine.txt", "a file the review can offer\n");
    auto session = folder.start(*prefix / "bin/tvrepl", folder.environment(mine));
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->waitForText("Find:", waitMs)) << session->dump();
    session->send("needle\rpin\r*.txt\r\r");
    ASSERT_TRUE(session->waitFor(
        [](const TermSession& s) { return s.contains("Edit it? Y/N") && s.contains("mine.txt"); }, waitMs))
        << session->dump();
    EXPECT_FALSE(session->contains("notes.txt"));
    session->send("\x1b");
    folder.expectCleanEnd(*session);
    EXPECT_EQ(readFile(folder.editorLog.string() + ".grep"), "-l\nneedle\n*.txt\n");
    EXPECT_FALSE(fs::exists(folder.editorLog)) << "Esc runs no editor";
}

// Rendered at 80 columns by man itself (groff where man is missing), each
// page must come out without a single warning, from the source and as
// installed.
TEST_F(InstalledRelease, ManualPagesRenderWithoutWarnings) {
    std::string man = which("man");
    std::string groff = which("groff");
    if (man.empty() && groff.empty()) GTEST_SKIP() << "neither man nor groff on PATH";
    auto env = tvterm::defaultEnvironment();
    for (const char* assignment : {"MANWIDTH=80", "MANPAGER=cat", "PAGER=cat", "MAN_KEEP_FORMATTING"})
        env = tvterm::with(env, assignment);
    for (const char* page : pageNames) {
        fs::path source = fs::path(TV_SOURCE_DIR) / "man" / (std::string(page) + ".1");
        fs::path installedPage = *prefix / "share/man/man1" / (std::string(page) + ".1.gz");
        if (!fs::exists(installedPage)) installedPage.replace_extension();
        for (const fs::path& file : {source, installedPage}) {
            SCOPED_TRACE(file.string());
            auto r = man.empty() ? run({groff, "-ww", "-z", "-man", file.string()}, {}, env)
                                 : run({man, "--warnings", "-l", file.string()}, {}, env);
            EXPECT_TRUE(succeeded(r)) << describeRun(r);
            EXPECT_EQ(r.err, "");
            if (!man.empty()) {
                EXPECT_NE(r.out.find(page), std::string::npos) << r.out;
                std::stringstream lines(r.out);
                for (std::string line; std::getline(lines, line);) EXPECT_LE(columns(line), 80u) << line;
            }
        }
    }
}

// What each program page must cover, and the program's own
// banner quoted the way it prints it.
TEST_F(InstalledRelease, ProgramPagesCoverTheirSubjects) {
    std::string man = which("man");
    if (man.empty()) GTEST_SKIP() << "man is not on PATH";
    auto env = tvterm::with(tvterm::with(tvterm::defaultEnvironment(), "MANWIDTH=80"), "MANPAGER=cat");
    const char* const subjects[] = {
        "SYNOPSIS",
        "OPTIONS",
        "KEYS",
        "The review prompt",
        "COMPANION PROGRAMS",
        "ENVIRONMENT",
        "FILES",
        "EXIT STATUS",
        "TROUBLESHOOTING",
        "escape-time",
        "PATH",
        "VISUAL",
        "EDITOR",
        "TERM",
        "COLORTERM",
        "NO_COLOR",
        "TVREPL_THREADS",
        "$grep.lst",
        "$q.txt",
        "$q.mac",
        "Ctrl+S",
        "Ctrl+D",
        "Ctrl+E",
        "Ctrl+X",
        "Ctrl+A",
        "Ctrl+F",
        "Ctrl+G",
        "Ctrl+Y",
        "Shift+Tab",
    };
    for (const char* program : {"tvrepl", "tvseek"}) {
        SCOPED_TRACE(program);
        auto page = run(
            {man, "-l", (fs::path(TV_SOURCE_DIR) / "man" / (std::string(program) + ".1")).string()}, {}, env);
        ASSERT_TRUE(succeeded(page)) << describeRun(page);
        std::string text = squeezed(page.out);
        for (const char* subject : subjects) EXPECT_NE(text.find(subject), std::string::npos) << subject;

        auto version = run({(*prefix / "bin" / program).string(), "--version"});
        ASSERT_TRUE(succeeded(version)) << describeRun(version);
        std::string banner = squeezed(version.out);
        ASSERT_FALSE(banner.empty());
        // tvseek's banner begins with a blank, and the page quotes it so.
        std::string quoted = "\"" + std::string(version.out[0] == ' ' ? " " : "") + banner + "\"";
        EXPECT_NE(text.find(quoted), std::string::npos) << quoted;
    }
}

const char* const usageOfTvrepl =
    "\nUsage: \n   tvrepl  -searchOptions  searchPath\n"
    "   searchOptions -> -wid   Word, Ignore Case, subDirectory search \n\n";

// The package `make deb` builds, made here with the same configuration into
// a scratch folder and unpacked into a scratch root.
TEST(DebianPackage, UnpackedPackageRuns) {
    std::string dpkgDeb = which("dpkg-deb");
    if (dpkgDeb.empty()) GTEST_SKIP() << "dpkg-deb is not on PATH: no Debian package to check";
    support::ScratchFolder scratchFolder("tvrepl-release");
    const fs::path& scratch = scratchFolder.path();

    fs::path packages = scratch / "packages";
    auto made = run({TV_CPACK, "-G", "DEB", "--config", std::string(TV_BUILD_DIR) + "/CPackConfig.cmake",
                     "-B", packages.string()});
    ASSERT_TRUE(succeeded(made)) << describeRun(made);
    std::vector<fs::path> debs;
    for (const auto& entry : fs::directory_iterator(packages))
        if (entry.path().extension() == ".deb") debs.push_back(entry.path());
    ASSERT_EQ(debs.size(), 1u) << made.out;
    const std::string deb = debs[0].string();
    EXPECT_EQ(debs[0].filename().string().rfind("tvrepl_1.0_", 0), 0u) << debs[0];

    auto fields = run({dpkgDeb, "-f", deb, "Package", "Version", "Depends", "Recommends", "Section"});
    ASSERT_TRUE(succeeded(fields)) << describeRun(fields);
    std::map<std::string, std::string> control;
    std::stringstream lines(fields.out);
    for (std::string line; std::getline(lines, line);) {
        size_t colon = line.find(": ");
        if (colon != std::string::npos) control[line.substr(0, colon)] = line.substr(colon + 2);
    }
    EXPECT_EQ(control["Package"], "tvrepl");
    EXPECT_EQ(control["Version"], "1.0");
    EXPECT_EQ(control["Recommends"], "vim | editor");
    EXPECT_EQ(control["Section"], "utils");
    for (const char* library : {"libc6", "libstdc++6", "libtinfo6", "libgcc-s1", "libutf8proc2", "liburing2"})
        EXPECT_NE(control["Depends"].find(library), std::string::npos) << control["Depends"];

    fs::path root = scratch / "root";
    auto unpacked = run({dpkgDeb, "-x", deb, root.string()});
    ASSERT_TRUE(succeeded(unpacked)) << describeRun(unpacked);
    std::set<std::string> top;
    for (const auto& entry : fs::directory_iterator(root)) top.insert(entry.path().filename().string());
    EXPECT_EQ(top, std::set<std::string>{"usr"}) << "everything under /usr";
    fs::path usr = root / "usr";
    expectLayout(usr);

    auto usage = run({(usr / "bin/tvrepl").string(), "?"});
    EXPECT_TRUE(succeeded(usage)) << describeRun(usage);
    EXPECT_EQ(usage.out, usageOfTvrepl);
    EXPECT_EQ(usage.err, "");

    RunFolder folder(scratch / "search");
    fs::create_directories(folder.work / "sub");
    writeFile(folder.work / "sub" / "deep.txt", "NEEDLE\n");
    struct {
        const char* letters;
        const char* listing;
    } searches[] = {
        {"-l", "File notes.txt:\r\n"},
        {"-dil", "File notes.txt:\r\nFile sub/deep.txt:\r\n"},
    };
    for (const auto& s : searches) {
        auto grep = run({(usr / "libexec/tvrepl/grep.com").string(), s.letters, "needle", "*.txt"},
                        folder.work.string());
        EXPECT_TRUE(succeeded(grep)) << describeRun(grep);
        EXPECT_EQ(grep.out, s.listing) << s.letters;
    }

    expectRunWithOwnCompanions(usr, scratch / "runs");
}

// make and make run on a fresh machine: the dependency step installs the
// build's packages alone, and the build holds the five programs, no test.
TEST(FreshMachine, MakeRunNeedsNeitherTheEditorsNorTheTests) {
    support::ScratchFolder scratchFolder("tvrepl-fresh");
    const fs::path build = scratchFolder.path() / "build";

    std::string make = which("make");
    if (make.empty()) GTEST_SKIP() << "make is not on PATH";
    // Plain make plans the same build as make run, short of the run itself.
    for (const char* goal : {"run", "all"}) {
        SCOPED_TRACE(goal);
        auto planned = run({make, "-n", goal, "BUILD=" + build.string()}, TV_SOURCE_DIR);
        ASSERT_TRUE(succeeded(planned)) << describeRun(planned);
        std::vector<std::string> steps;
        std::stringstream lines(planned.out);
        for (std::string line; std::getline(lines, line);) steps.push_back(line);
        auto has = [&](const std::string& text) {
            for (const std::string& step : steps)
                if (step.find(text) != std::string::npos) return true;
            return false;
        };
        EXPECT_TRUE(has("scripts/install-deps run")) << planned.out;
        EXPECT_TRUE(has("-DTVREPL_TESTS=OFF")) << planned.out;
        EXPECT_TRUE(has("--target tvrepl tvseek grep_com qmac_exe q_exe")) << planned.out;
        for (const std::string& step : steps) {
            EXPECT_EQ(step.find("ctest"), std::string::npos) << step;
            EXPECT_FALSE(step.rfind("scripts/install-deps", 0) == 0 && step != "scripts/install-deps run")
                << step;
            if (step.find("cmake --build") != std::string::npos) {
                EXPECT_NE(step.find("--target"), std::string::npos) << "the whole build: " << step;
            }
        }
    }

    // The run set names no editor, test or emulator tool; the test set has
    // everything the run set has.
    auto runSet = run({(fs::path(TV_SOURCE_DIR) / "scripts/install-deps").string(), "--list", "run"});
    auto testSet = run({(fs::path(TV_SOURCE_DIR) / "scripts/install-deps").string(), "--list", "test"});
    ASSERT_TRUE(succeeded(runSet) && succeeded(testSet)) << describeRun(runSet) << describeRun(testSet);
    EXPECT_FALSE(runSet.out.empty());
    for (const char* tool :
         {"nano", "emacs", "micro", "kakoune", "neovim", "vim", "busybox", "vterm", "xvfb", "xterm",
          "xdotool", "tmux", "screen", "node", "npm", "clang", "gtest", "python3"})
        EXPECT_EQ(runSet.out.find(tool), std::string::npos) << tool << " in\n" << runSet.out;
    std::stringstream runPackages(runSet.out);
    for (std::string package; std::getline(runPackages, package);)
        EXPECT_NE(("\n" + testSet.out).find("\n" + package + "\n"), std::string::npos) << package;

    // Configured as make run configures it: no test library looked for, no
    // test target to build.
    auto configured =
        run({TV_CMAKE, "-S", TV_SOURCE_DIR, "-B", build.string(), "-G", "Ninja", "-DTVREPL_TESTS=OFF"});
    ASSERT_TRUE(succeeded(configured)) << describeRun(configured);
    std::string cache = readFile(build / "CMakeCache.txt");
    EXPECT_EQ(cache.find("VTERM"), std::string::npos);
    EXPECT_EQ(cache.find("GTest_DIR"), std::string::npos);
    std::string ninja = which("ninja");
    if (ninja.empty()) return;
    auto targets = run({ninja, "-C", build.string(), "-t", "targets", "all"});
    ASSERT_TRUE(succeeded(targets)) << describeRun(targets);
    for (const char* program : {"bin/tvrepl:", "bin/tvseek:", "libexec/tvrepl/q.exe:"})
        EXPECT_NE(targets.out.find(program), std::string::npos) << program;
    for (const char* test : {"app_tests", "app_e2e_tests", "release_tests", "gtest"})
        EXPECT_EQ(targets.out.find(test), std::string::npos) << test;
}

}  // namespace
