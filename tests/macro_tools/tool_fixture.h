// A scratch directory per test and the helpers the companion tests share.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/term_session.h"

namespace macrotest {

namespace fs = std::filesystem;

using support::readFile;
using support::writeExecutable;
using support::writeFile;

// The macro line exactly as the front ends write it into $q.txt.
inline std::string findReplaceSource(const std::string& search, const std::string& replace,
                                     const std::string& options) {
    return "@0  MacroBegin FindReplace \"" + search + "\" Return \"" + replace + "\" Return \"" + options +
           "\" Return";
}
inline std::string findSource(const std::string& search, const std::string& options) {
    return "@0  MacroBegin Find \"" + search + "\" Return \"" + options + "\" Return";
}

// Where a program lives on the PATH the tests were started with.
inline std::string onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "";
    size_t start = 0;
    while (start <= rest.size()) {
        size_t colon = rest.find(':', start);
        std::string dir = rest.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!dir.empty()) {
            std::string candidate = dir + "/" + name;
            if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return {};
}

class ScratchTest : public ::testing::Test {
protected:
    support::ScratchFolder scratch{"macro-tools"};
    const fs::path& dir = scratch.path();

    // Names in the scratch directory, sorted.
    std::vector<std::string> listing() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    tvterm::DetachedRun run(const std::vector<std::string>& argv, const tvterm::Environment& env) {
        return tvterm::runDetached(argv, env, 10000, dir.string());
    }

    // Source text in $q.txt compiled into $q.mac, as the front end does it.
    void compile(const std::string& source) {
        writeFile(dir / "$q.txt", source);
        auto r = run({QMAC_EXE, "$q.mac", "$q.txt", "/b", "/a-"}, tvterm::defaultEnvironment());
        ASSERT_TRUE(r.status.exited && r.status.code == 0) << tvterm::describe(r.status) << r.err;
    }
};

// q.exe on an 80x25 pseudo-terminal in the scratch folder, with a home of
// its own and none of this machine's editor settings.
class TerminalTest : public ScratchTest {
protected:
    void SetUp() override {
        fs::create_directory(dir / "home");
        env = tvterm::defaultEnvironment();
        env = tvterm::with(env, "HOME=" + (dir / "home").string());
        env = tvterm::with(env, "XDG_CONFIG_HOME=" + (dir / "home" / ".config").string());
        env = tvterm::with(env, "XDG_DATA_HOME=" + (dir / "home" / ".local").string());
        for (const char* unset : {"VISUAL", "TVREPL_CONFIRM", "VIMINIT", "EXINIT", "MYVIMRC", "VIMRUNTIME"})
            env = tvterm::with(env, unset);
    }

    // Programs put into bin/ come first; the system's own after them.
    void useOwnBin() {
        fs::create_directory(dir / "bin");
        env = tvterm::with(env, "PATH=" + (dir / "bin").string() + ":/usr/bin:/bin");
    }

    std::unique_ptr<tvterm::TermSession> start(const std::string& file, const tvterm::Environment& e) {
        std::string error;
        auto s = tvterm::TermSession::start({Q_EXE, file, "-e$q.mac"}, e, {80, 25, dir.string()}, &error);
        EXPECT_TRUE(s) << error;
        return s;
    }
    std::unique_ptr<tvterm::TermSession> start(const std::string& file) { return start(file, env); }

    // q.exe ended by itself with status 0.
    static void expectExitZero(tvterm::TermSession& s, int waitMs) {
        tvterm::ExitStatus st = s.waitExit(waitMs);
        ASSERT_TRUE(st.ended) << s.dump();
        EXPECT_TRUE(st.exited && st.code == 0) << tvterm::describe(st) << s.dump();
    }

    tvterm::Environment env;
};

}  // namespace macrotest
