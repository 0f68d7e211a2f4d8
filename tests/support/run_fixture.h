// A scratch tree for whole runs of tvrepl and tvseek in a pseudo-terminal:
// bin/ with stand-in companions first in PATH, work/ as the current
// directory.
//
// Each stand-in appends "== <name>", "pid:<pid>", "cwd:<dir>" and one
// "arg:<word>" line per argument to bin/log, the compiler also
// "macro:<its source>", each also "tmp:<folder>" for the folder of the
// temporary files it was given (the search: its standard output's) and
// "exists:<name>" for every temporary file present there while it runs,
// and "stdio:<in> <out> <err>" for what its standard descriptors are. The search program prints bin/grep.out;
// the compiler creates its output file. Then, as scripted by files in bin/: <name>.stderr is copied to its
// standard error, <name>.spawn (with .sleep) first starts a process of its own and logs "spawned:<pid>",
// <name>.signal kills the stand-in with that signal, <name>.stty holds stty settings it puts on the terminal
// (an editor's own modes), <name>.sleep logs "running:<name>" and sleeps that many seconds, <name>.status is
// its exit status.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/processes.h"
#include "tests/support/term_session.h"

namespace runs {

namespace fs = std::filesystem;
using tvterm::TermSession;

inline const char* const standInScript = R"SH(#!/bin/sh
name=$(basename "$0")
case "$name" in
  grep.com) temp=$(readlink /proc/$$/fd/1) ;;
  qmac.exe) temp=$1 ;;
  q.exe) temp=${2#-e} ;;
  *) temp= ;;
esac
[ -n "$temp" ] && temp=$(dirname "$temp")
stdout=$(readlink /proc/$$/fd/1)
{
  printf '== %s\n' "$name"
  printf 'pid:%s\n' "$$"
  printf 'cwd:%s\n' "$PWD"
  for a in "$@"; do printf 'arg:%s\n' "$a"; done
  if [ "$name" = qmac.exe ]; then printf 'macro:'; cat "$2"; printf '\n'; fi
  printf 'stdio:%s %s %s\n' "$(readlink /proc/$$/fd/0)" "$stdout" "$(readlink /proc/$$/fd/2)"
  if [ -n "$temp" ]; then
    printf 'tmp:%s\n' "$temp"
    for f in '$grep.lst' '$q.txt' '$q.mac'; do [ -e "$temp/$f" ] && printf 'exists:%s\n' "$f"; done
  fi
} >> "$STANDIN_DIR/log"
[ "$name" = grep.com ] && [ -f "$STANDIN_DIR/grep.out" ] && cat "$STANDIN_DIR/grep.out"
[ -f "$STANDIN_DIR/$name.stderr" ] && cat "$STANDIN_DIR/$name.stderr" >&2
[ "$name" = qmac.exe ] && : > "$1"
[ -f "$STANDIN_DIR/$name.signal" ] && kill -"$(cat "$STANDIN_DIR/$name.signal")" $$
[ -f "$STANDIN_DIR/$name.stty" ] && stty $(cat "$STANDIN_DIR/$name.stty") </dev/tty
if [ -f "$STANDIN_DIR/$name.sleep" ]; then
  if [ -f "$STANDIN_DIR/$name.spawn" ]; then
    sleep 60 </dev/null >/dev/null 2>&1 &
    printf 'spawned:%s\n' "$!" >> "$STANDIN_DIR/log"
  fi
  printf 'running:%s\n' "$name" >> "$STANDIN_DIR/log"
  exec sleep "$(cat "$STANDIN_DIR/$name.sleep")"
fi
status=0
[ -f "$STANDIN_DIR/$name.status" ] && status=$(cat "$STANDIN_DIR/$name.status")
exit "$status"
)SH";

inline const int waitMs = 15000;

using support::processGone;
using support::readFile;
using support::waitGone;
using support::writeFile;

class RunFixture : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(bin);
        fs::create_directories(work);
        for (const char* tool : {"grep.com", "qmac.exe", "q.exe"})
            support::writeExecutable(bin / tool, standInScript);
    }
    void script(const std::string& file, const std::string& content) { writeFile(bin / file, content); }
    // The search program's list; the files it names are made in work/
    // (the review offers only files that are still there).
    void grepList(const std::vector<std::string>& names) {
        std::string list;
        for (const std::string& n : names) {
            list += "File " + n + ":\r\n";
            fs::path file = work / n;
            if (n.empty() || n == "$q.txt" || n == "$Q.TXT" || fs::exists(fs::symlink_status(file))) continue;
            fs::create_directories(file.parent_path());
            writeFile(file, "text\n");
        }
        script("grep.out", list);
    }
    std::string log() const { return readFile(bin / "log"); }

    // One stand-in's run as the log has it: its name and the lines after
    // its "== <name>".
    struct LoggedRun {
        std::string name;
        std::vector<std::string> lines;
        // Every "<key>:<value>" value, in order.
        std::vector<std::string> values(const std::string& key) const {
            std::vector<std::string> found;
            for (const std::string& line : lines)
                if (line.rfind(key + ":", 0) == 0) found.push_back(line.substr(key.size() + 1));
            return found;
        }
    };
    std::vector<LoggedRun> loggedRuns() const {
        std::vector<LoggedRun> found;
        std::istringstream in(log());
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("== ", 0) == 0)
                found.push_back({line.substr(3), {}});
            else if (!found.empty())
                found.back().lines.push_back(line);
        }
        return found;
    }
    // Every "<key>:<value>" value in the log, in order, whichever stand-in wrote it.
    std::vector<std::string> logged(const std::string& key) const {
        std::vector<std::string> found;
        for (const LoggedRun& run : loggedRuns())
            for (std::string& value : run.values(key)) found.push_back(std::move(value));
        return found;
    }

    // The private folder of the temporary files, as the latest stand-in saw it.
    fs::path tempDir() const {
        std::vector<std::string> dirs = logged("tmp");
        return dirs.empty() ? fs::path() : fs::path(dirs.back());
    }
    // The argument words of every run of one stand-in.
    std::vector<std::vector<std::string>> callsOf(const std::string& name) const {
        std::vector<std::vector<std::string>> calls;
        for (const LoggedRun& run : loggedRuns())
            if (run.name == name) calls.push_back(run.values("arg"));
        return calls;
    }
    // The pid of the latest run of a stand-in, or -1.
    pid_t pidOf(const std::string& name) const {
        pid_t pid = -1;
        for (const LoggedRun& run : loggedRuns()) {
            if (run.name != name) continue;
            for (const std::string& value : run.values("pid")) pid = std::atoi(value.c_str());
        }
        return pid;
    }
    bool waitForLog(const std::string& text, int timeoutMs) const {
        return support::waitUntil([&] { return log().find(text) != std::string::npos; }, timeoutMs, 20);
    }

    tvterm::Environment environment() const {
        tvterm::Environment env = tvterm::defaultEnvironment();
        env = tvterm::with(env, "PATH=" + bin.string() + ":/usr/bin:/bin");
        env = tvterm::with(env, "STANDIN_DIR=" + bin.string());
        return env;
    }
    std::unique_ptr<TermSession> start(std::vector<std::string> argv, const tvterm::Environment& env,
                                       tvterm::StartOptions options = {}) {
        if (options.cwd.empty()) options.cwd = work.string();
        std::string error;
        auto session = TermSession::start(argv, env, options, &error);
        EXPECT_NE(session, nullptr) << error;
        return session;
    }
    std::unique_ptr<TermSession> start(const char* program, std::vector<std::string> args = {}) {
        args.insert(args.begin(), program);
        return start(args, environment());
    }

    // The terminal as it was before the program: modes, main screen, cursor.
    static void expectTerminalGivenBack(TermSession& session) {
        EXPECT_EQ(tvterm::notGivenBack(session), "") << session.dump();
    }
    // Nothing of ours in the folder, and every private folder a stand-in
    // was given is gone.
    void expectNoTempFiles() const {
        for (const char* temp : {"$grep.lst", "$q.txt", "$q.mac", "$grep.err"})
            EXPECT_FALSE(fs::exists(fs::symlink_status(work / temp))) << temp << " left behind";
        for (const fs::path dir : logged("tmp")) {
            EXPECT_NE(dir.parent_path(), work) << dir;
            EXPECT_FALSE(fs::exists(dir)) << dir << " left behind";
        }
    }
    void expectCleanEnd(TermSession& session) {
        tvterm::ExitStatus status = session.waitExit(waitMs);
        EXPECT_TRUE(status.exited && status.code == 0) << tvterm::describe(status) << session.dump();
        expectTerminalGivenBack(session);
        expectNoTempFiles();
    }

    support::ScratchFolder scratch{"tvrepl-runs"};
    const fs::path root = scratch.path();
    const fs::path bin = root / "bin";
    const fs::path work = root / "work";
};

}  // namespace runs
