#include "posix/process.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "pc/pc.h"
#include "tests/support/stand_in_files.h"

namespace {

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        result.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

// A scratch directory as the current directory, PATH naming only its bin/
// folder, and the argv probe installed there under the names asked for.
class Execution : public ::testing::Test {
protected:
    ScratchFolder scratch;
    std::string bin = scratch / "bin", work = scratch / "work", argvFile = scratch / "argv.txt";
    char previousDir[4096] = {};
    std::string previousPath;

    void SetUp() override {
        makeDirectory(bin);
        makeDirectory(work);
        ASSERT_NE(getcwd(previousDir, sizeof previousDir), nullptr);
        ASSERT_EQ(chdir(work.c_str()), 0);
        const char* path = std::getenv("PATH");
        previousPath = path ? path : "";
        setenv("PATH", bin.c_str(), 1);
        setenv("ARGV_PROBE_OUT", argvFile.c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", previousPath.c_str(), 1);
        unsetenv("ARGV_PROBE_OUT");
        ASSERT_EQ(chdir(previousDir), 0);
    }
    void installProbe(const std::string& name) {
        std::filesystem::copy_file(ARGV_PROBE_PATH, bin + "/" + name,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    void installScript(const std::string& name, const std::string& body) {
        // PATH names only our folder: the scripts' own tools by their paths.
        writeFile(bin + "/" + name, "#!/bin/sh\nPATH=/usr/bin:/bin\n" + body + "\n", true);
    }
    int run(const char* program, std::vector<const char*> words, const char* outputFile = nullptr) {
        pc::Command command{program, words.data(), static_cast<uint16_t>(words.size()), outputFile};
        return pc::runCommand(command);
    }
    // The lines about `program` on standard error at the end, after a run
    // of it (the reasons wait until the terminal is given back), in a
    // process of its own, as exitProgram ends it.
    std::string reportAfter(const char* program) {
        std::string errorFile = scratch / "stderr.txt";
        pid_t pid = fork();
        if (pid == 0) {
            int fd = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd < 0 || dup2(fd, STDERR_FILENO) < 0) _exit(99);
            pc::setProgramName("tvrepl");
            run(program, {});
            pc::exitProgram(0);
        }
        int status = 0;
        EXPECT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        std::string about;
        for (const std::string& line : lines(readFile(errorFile))) {
            if (line.rfind(std::string("tvrepl: ") + program + ": ", 0) == 0) about += line + "\n";
        }
        return about;
    }
};

TEST_F(Execution, WordsReachTheProgramUnalteredAndNoShellSeesThem) {
    installProbe("grep.com");
    writeFile(work + "/x", "keep me\n");
    const std::vector<const char*> hostile = {
        "-wil", "\"; rm -rf x; $(touch y)", ">z", "`touch w`", "a b  c", "", "it's", "$HOME", "*", "x;y|z&",
    };
    ASSERT_EQ(run("grep", hostile), 0);
    std::vector<std::string> expected = {"grep.com"};
    expected.insert(expected.end(), hostile.begin(), hostile.end());
    EXPECT_EQ(lines(readFile(argvFile)), expected);
    EXPECT_TRUE(exists(work + "/x"));
    for (const char* planted : {"y", "z", "w"}) EXPECT_FALSE(exists(work + "/" + planted)) << planted;
}

TEST_F(Execution, NoLimitOnTheCommandLength) {
    installProbe("q.exe");
    std::string longName(20000, 'n');
    ASSERT_EQ(run("q.exe", {longName.c_str(), "-e$q.mac"}), 0);
    EXPECT_EQ(lines(readFile(argvFile)), (std::vector<std::string>{"q.exe", longName, "-e$q.mac"}));
}

TEST_F(Execution, OutputFileReceivesStandardOutput) {
    installProbe("grep.com");
    ASSERT_EQ(run("grep", {"-l", "text", "*.c"}, "$grep.lst"), 0);
    EXPECT_EQ(readFile(work + "/$grep.lst"), "probe output\n");
}

// The output file is always a new one: whatever already has the name (a
// file, a link to another file, a FIFO) is left as it is and the program
// never starts.
TEST_F(Execution, AnOutputNameThatExistsIsNeverWrittenThrough) {
    installProbe("grep.com");
    writeFile(work + "/target", "the user's file\n");
    writeFile(work + "/own.lst", "the user's list\n");
    ASSERT_EQ(symlink((work + "/target").c_str(), (work + "/link.lst").c_str()), 0);
    ASSERT_EQ(symlink((work + "/nowhere").c_str(), (work + "/dangling.lst").c_str()), 0);
    ASSERT_EQ(mkfifo((work + "/fifo.lst").c_str(), 0600), 0);
    for (const char* name : {"own.lst", "link.lst", "dangling.lst", "fifo.lst"}) {
        EXPECT_NE(run("grep", {"-l", "text"}, name), 0) << name;
        EXPECT_FALSE(exists(argvFile)) << name;
    }
    EXPECT_EQ(readFile(work + "/target"), "the user's file\n");
    EXPECT_EQ(readFile(work + "/own.lst"), "the user's list\n");
    EXPECT_FALSE(exists(work + "/nowhere"));
}

TEST_F(Execution, OutputFileThatCannotBeCreatedMeansTheProgramNeverStarts) {
    installProbe("grep.com");
    EXPECT_NE(run("grep", {"-l", "text"}, "missing-folder/$grep.lst"), 0);
    EXPECT_FALSE(exists(argvFile));
}

TEST_F(Execution, ResultIsZeroOnlyForExitStatusZero) {
    installScript("ok.exe", "exit 0");
    installScript("three.exe", "exit 3");
    installScript("killed.exe", "kill -KILL $$");
    writeFile(bin + "/plain.exe", "#!/bin/sh\nexit 0\n", false);
    writeFile(bin + "/broken.exe", "#!/nonexistent/interpreter\n", true);
    EXPECT_EQ(run("ok.exe", {}), 0);
    EXPECT_EQ(run("three.exe", {}), 3);
    EXPECT_EQ(run("killed.exe", {}), 128 + SIGKILL);
    EXPECT_NE(run("plain.exe", {}), 0);  // not executable: not found
    EXPECT_NE(run("missing.exe", {}), 0);
    EXPECT_NE(run("broken.exe", {}), 0);  // exec fails
    EXPECT_EQ(posix::runAndWait(bin + "/plain.exe", nullptr, 0, posix::ChildStdio{}), posix::notStarted);
}

// An exit status over 128 is the program's own (q.exe gives 128 + N when
// its editor was killed): only a real death by a signal reads as one.
TEST_F(Execution, AFailedRunIsReportedByHowItEnded) {
    struct Case {
        const char* program;
        const char* body;
        const char* report;
    };
    const std::string killed =
        std::string("tvrepl: killed.exe: ended by signal 9 (") + strsignal(SIGKILL) + ")\n";
    const Case cases[] = {
        {"three.exe", "exit 3", "tvrepl: three.exe: exit status 3\n"},
        {"high.exe", "exit 137", "tvrepl: high.exe: exit status 137\n"},
        {"top.exe", "exit 255", "tvrepl: top.exe: exit status 255\n"},
        {"killed.exe", "kill -KILL $$", killed.c_str()},
        {"ok.exe", "exit 0", ""},
    };
    for (const Case& c : cases) {
        installScript(c.program, c.body);
        EXPECT_EQ(reportAfter(c.program), c.report) << c.program;
    }
    // The number the program gets stays the same either way.
    EXPECT_EQ(run("high.exe", {}), 137);
    EXPECT_EQ(run("killed.exe", {}), 128 + SIGKILL);
}

TEST_F(Execution, GrepIsNeverTheBareName) {
    installScript("grep", "exit 0");
    EXPECT_NE(run("grep", {"-l", "x"}), 0);
    installScript("grep.exe", "exit 4");
    EXPECT_EQ(run("grep", {"-l", "x"}), 4);
    installScript("grep.com", "exit 5");
    EXPECT_EQ(run("grep", {"-l", "x"}), 5);
}

TEST_F(Execution, FileDeleteIsDoneHere) {
    writeFile(work + "/$q.mac", "m");
    writeFile(work + "/$q.txt", "t");
    installScript("erase.com", "touch erase-ran");  // never run
    for (const char* name : {"$q.mac", "$q.txt", "never-there"}) EXPECT_EQ(pc::fileDelete(name), 0) << name;
    EXPECT_FALSE(exists(work + "/$q.mac"));
    EXPECT_FALSE(exists(work + "/$q.txt"));
    EXPECT_FALSE(exists(work + "/erase-ran"));
    // A name that cannot be removed is a failure.
    makeDirectory(work + "/folder");
    EXPECT_NE(pc::fileDelete("folder"), 0);
}

TEST_F(Execution, InterruptsReachOnlyTheChild) {
    // The backend puts its own handlers in place at its first use.
    installScript("ok.exe", "exit 0");
    ASSERT_EQ(run("ok.exe", {}), 0);
    struct sigaction before {};
    sigaction(SIGINT, nullptr, &before);
    // The child interrupts us: we ignore it while we wait.
    installScript("parent.exe", "kill -INT $PPID\nkill -QUIT $PPID\nexit 0");
    EXPECT_EQ(run("parent.exe", {}), 0);
    // The child itself starts with the default action, not our ignoring.
    installScript("self.exe", "kill -INT $$\nexit 0");
    EXPECT_EQ(run("self.exe", {}), 128 + SIGINT);
    struct sigaction after {};
    sigaction(SIGINT, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

TEST_F(Execution, RunningChildIsKnownWhileItRuns) {
    installScript("wait.exe", "echo $$ > \"$1\"\nsleep 0.3\nexit 0");
    std::atomic<bool> done{false};
    std::atomic<pid_t> seen{0};
    std::thread watcher([&] {
        while (!done && seen == 0) seen = posix::runningChild();
    });
    std::string pidFile = scratch / "pid";
    EXPECT_EQ(run("wait.exe", {pidFile.c_str()}), 0);
    done = true;
    watcher.join();
    EXPECT_EQ(std::to_string(seen.load()) + "\n", readFile(pidFile));
    EXPECT_EQ(posix::runningChild(), 0);
}

}  // namespace
