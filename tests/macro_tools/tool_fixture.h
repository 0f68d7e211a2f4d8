// A scratch directory per test and the helpers the companion tests share,
// on every system (terminal_fixture.h adds the pseudo-terminal ones).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/detached_run.h"
#include "tests/support/files.h"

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

}  // namespace macrotest
