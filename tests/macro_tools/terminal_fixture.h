// The companion tests that drive q.exe on a pseudo-terminal, and the
// programs of this machine they use.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "tests/support/term_session.h"
#include "tool_fixture.h"

namespace macrotest {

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
