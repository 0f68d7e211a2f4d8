// Searching the files of one folder: in batches through io_uring and one by one
// the outcomes are the same, for every kind of name a folder can hold, across
// the first read's end, and with almost no fds left.
#include <fcntl.h>
#include <liburing.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "posix/fd.h"
#include "tests/support/files.h"
#include "tools/grep/file_search.h"
#include "tools/grep/progress.h"

namespace grep {
namespace {

namespace fs = std::filesystem;
using R = FileSearcher::Result;

using posix::Fd;

struct Case {
    const char* name;
    bool follow;
    R want;
    int error = 0;
};

class FileSearch : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new support::ScratchFolder("grep-files");
        const fs::path& d = folder_->path();
        support::writeFile(d / "hit.txt", "a needle here\n");
        support::writeFile(d / "miss.txt", "no needles here, only needlework\n");
        support::writeFile(d / "empty.txt", "");
        support::writeFile(d / "late.txt", std::string(100000, 'x') + " needle\n");
        // Across the end of the first read; the word edge is judged after it.
        const size_t first = 32 * 1024;
        support::writeFile(d / "edge.txt", std::string(first - 4, 'x') + " needle");
        support::writeFile(d / "edge-miss.txt", std::string(first - 4, 'x') + " needles");
        support::writeFile(d / "big-miss.txt", std::string(300000, 'x'));
        // Its first read ends in "nee" and it starts with "dle": read from its
        // start twice over, it would seem to hold the text.
        support::writeFile(d / "phantom.txt", "dle " + std::string(first - 8, ' ') + " nee  and more");
        std::string binary = "needle";
        binary += '\0';
        support::writeFile(d / "binary.bin", binary);
        std::string nulLate(first + 100, 'x');
        nulLate[first + 50] = '\0';
        support::writeFile(d / "nul-late.txt", nulLate + " needle");
        fs::create_symlink("hit.txt", d / "link");
        fs::create_directory(d / "folder");
        ASSERT_EQ(::mkfifo((d / "fifo").c_str(), 0600), 0);
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }

    static const fs::path& dir() { return folder_->path(); }

    static const std::vector<Case>& cases() {
        static const std::vector<Case> all = {
            {"hit.txt", false, R::match},
            {"miss.txt", false, R::noMatch},
            {"empty.txt", false, R::noMatch},
            {"late.txt", false, R::match},
            {"edge.txt", false, R::match},
            {"edge-miss.txt", false, R::noMatch},
            {"big-miss.txt", false, R::noMatch},
            {"phantom.txt", false, R::noMatch},
            {"binary.bin", false, R::noMatch},
            {"nul-late.txt", false, R::match},
            {"link", false, R::gone},
            {"link", true, R::match},
            {"missing", false, R::gone},
            {"folder", false, R::error, EISDIR},
            {"fifo", false, R::noMatch},
        };
        return all;
    }

    // Every case twice over, so batches are full, part full and cut across.
    static std::vector<FileSearcher::File> files() {
        std::vector<FileSearcher::File> out;
        for (int round = 0; round < 2; ++round)
            for (const Case& c : cases()) out.push_back({c.name, c.follow});
        return out;
    }

    static inline support::ScratchFolder* folder_ = nullptr;
    const text::Matcher matcher_{"needle", {false, true}};
};

FileSearcher::Batching ring(bool on) { return on ? FileSearcher::Batching::on : FileSearcher::Batching::off; }

// Whether io_uring can be had here, asked of the kernel directly.
bool ioUringWorks() {
    io_uring ring;
    if (io_uring_queue_init(4, &ring, 0) != 0) return false;
    io_uring_queue_exit(&ring);
    return true;
}

TEST_F(FileSearch, BatchedAndOneByOneGiveTheOutcomeOfEveryKindOfName) {
    Fd at(::open(dir().c_str(), O_RDONLY | O_DIRECTORY));
    ASSERT_GE(at.get(), 0);
    const std::vector<FileSearcher::File> list = files();
    for (bool batched : {true, false}) {
        for (Source source : {Source::local, Source::other, Source::pseudo}) {
            FileSearcher searcher(matcher_, OwnOutput{}, ring(batched));
            ASSERT_TRUE(searcher.ready());
            if (batched) {
                EXPECT_EQ(searcher.batched(), ioUringWorks());
            }
            std::vector<FileSearcher::Outcome> got(list.size());
            searcher.search(at.get(), list.data(), list.size(), source, got.data());
            for (size_t i = 0; i < list.size(); ++i) {
                const Case& c = cases()[i % cases().size()];
                EXPECT_EQ(got[i].result, c.want)
                    << c.name << " follow " << c.follow << " batched " << batched;
                if (c.want == R::error) {
                    EXPECT_EQ(got[i].error, c.error) << c.name;
                }
                // The same file alone: the same outcome.
                FileSearcher::Outcome one = searcher.search(at.get(), list[i], source);
                EXPECT_EQ(one.result, c.want) << c.name << " alone";
            }
        }
    }
}

TEST_F(FileSearch, NoMoreRingsThanProcessors) {
    cpu_set_t set;
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    const int processors = CPU_COUNT(&set);
    std::vector<std::unique_ptr<FileSearcher>> searchers;
    int batched = 0;
    for (int i = 0; i < processors + 2; ++i) {
        searchers.push_back(std::make_unique<FileSearcher>(matcher_, OwnOutput{}, FileSearcher::Batching::on));
        batched += searchers.back()->batched();
    }
    EXPECT_EQ(batched, ioUringWorks() ? processors : 0);
    // A reader given back is there for the next worker.
    searchers.erase(searchers.begin());
    FileSearcher next(matcher_, OwnOutput{}, FileSearcher::Batching::on);
    EXPECT_EQ(next.batched(), ioUringWorks());
}

// Blocks this process has read from disks.
long blocksRead() {
    struct rusage use;
    return ::getrusage(RUSAGE_SELF, &use) == 0 ? use.ru_inblock : -1;
}

// Out of the page cache: the next read of it comes from the disk.
void evict(const fs::path& file) {
    Fd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK));
    struct stat st;
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    ::fdatasync(fd.get());
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_DONTNEED);
}

TEST_F(FileSearch, TheRingIsForFilesReadFromDisk) {
    if (!ioUringWorks()) GTEST_SKIP() << "no io_uring here";
    // Where reads cannot be made to come from a disk (a memory file system, no
    // count of blocks read), there is nothing to tell apart.
    evict(dir() / "big-miss.txt");
    const long before = blocksRead();
    {
        Fd fd(::open((dir() / "big-miss.txt").c_str(), O_RDONLY));
        char buf[4096];
        ASSERT_GT(::read(fd.get(), buf, sizeof buf), 0);
    }
    if (blocksRead() == before) GTEST_SKIP() << "reads here are not counted as a disk's";

    Fd at(::open(dir().c_str(), O_RDONLY | O_DIRECTORY));
    const std::vector<FileSearcher::File> list = files();
    FileSearcher searcher(matcher_, OwnOutput{}, FileSearcher::Batching::fromDisk);
    // Each search: from the disk or the cache, plain or through the ring, the
    // same outcomes; the ring is chosen for the next by what this one cost.
    struct Step {
        bool cold;
        bool ringAfter;
    };
    for (Step step : {Step{false, false}, Step{true, true}, Step{true, true}, Step{false, false},
                      Step{false, false}}) {
        SCOPED_TRACE(::testing::Message() << "cold " << step.cold);
        if (step.cold)
            for (const Case& c : cases()) evict(dir() / c.name);
        std::vector<FileSearcher::Outcome> got(list.size());
        searcher.search(at.get(), list.data(), list.size(), Source::local, got.data());
        for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(got[i].result, cases()[i % cases().size()].want) << i;
        EXPECT_EQ(searcher.batched(), step.ringAfter);
    }
}

TEST_F(FileSearch, OwnOutputIsNeverAMatch) {
    struct stat st;
    ASSERT_EQ(::stat((dir() / "hit.txt").c_str(), &st), 0);
    OwnOutput own{true, st.st_dev, st.st_ino};
    Fd at(::open(dir().c_str(), O_RDONLY | O_DIRECTORY));
    const std::vector<FileSearcher::File> list = {
        {"late.txt", false}, {"hit.txt", false}, {"link", true}, {"edge.txt", false}};
    for (bool batched : {true, false}) {
        FileSearcher searcher(matcher_, own, ring(batched));
        std::vector<FileSearcher::Outcome> got(list.size());
        searcher.search(at.get(), list.data(), list.size(), Source::local, got.data());
        EXPECT_EQ(got[0].result, R::match);
        EXPECT_EQ(got[1].result, R::noMatch) << "batched " << batched;
        EXPECT_EQ(got[2].result, R::noMatch) << "batched " << batched;
        EXPECT_EQ(got[3].result, R::match);
    }
}

TEST_F(FileSearch, AFewFreeFdsAreEnough) {
    Fd at(::open(dir().c_str(), O_RDONLY | O_DIRECTORY));
    std::vector<FileSearcher::File> list(40, FileSearcher::File{"hit.txt", false});
    for (bool batched : {true, false}) {
        FileSearcher searcher(matcher_, OwnOutput{}, ring(batched));
        // The lowest free fd and three more: a batch cannot hold its files open together.
        int probe = ::dup(0);
        ASSERT_GE(probe, 0);
        ::close(probe);
        struct rlimit saved;
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
        struct rlimit low = saved;
        low.rlim_cur = rlim_t(probe) + 3;
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
        std::vector<FileSearcher::Outcome> got(list.size());
        searcher.search(at.get(), list.data(), list.size(), Source::local, got.data());
        searcher.closeAll();
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i].result, R::match) << i << " batched " << batched << " errno " << got[i].error;
        // Every file it opened is closed again.
        int after = ::dup(0);
        EXPECT_EQ(after, probe);
        ::close(after);
    }
}

// The search of `list` in a child process, which must end within a minute:
// a hang shows as a failure, not as a test run that never ends.
std::vector<FileSearcher::Outcome> searchInChild(const text::Matcher& matcher, int at,
                                                 const std::vector<FileSearcher::File>& list, bool batched,
                                                 Source source) {
    std::vector<FileSearcher::Outcome> got(list.size());
    int fds[2];
    if (::pipe(fds) != 0) return {};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        FileSearcher searcher(matcher, OwnOutput{}, ring(batched));
        searcher.search(at, list.data(), list.size(), source, got.data());
        size_t bytes = got.size() * sizeof got[0];
        _exit(::write(fds[1], got.data(), bytes) == ssize_t(bytes) ? 0 : 1);
    }
    ::close(fds[1]);
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 6000 && !ended; ++i) {
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
        if (!ended) ::usleep(10000);
    }
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    EXPECT_TRUE(ended) << "the search did not end";
    size_t bytes = got.size() * sizeof got[0];
    bool complete = ended && ::read(fds[0], got.data(), bytes) == ssize_t(bytes);
    ::close(fds[0]);
    if (!complete) return {};
    return got;
}

TEST_F(FileSearch, AFifoWithAWriterButNoDataNeverBlocks) {
    // Swapped in after the listing: the writer keeps it open and writes nothing.
    // A read of the ring waits for data even on a file opened not to.
    const fs::path fifo = dir() / "busy-fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Fd writer(::open(fifo.c_str(), O_RDWR | O_NONBLOCK));
    ASSERT_GE(writer.get(), 0);
    Fd at(::open(dir().c_str(), O_RDONLY | O_DIRECTORY));
    const std::vector<FileSearcher::File> list = {
        {"hit.txt", false}, {"busy-fifo", false}, {"miss.txt", false}, {"late.txt", false}};
    for (bool batched : {true, false}) {
        for (Source source : {Source::local, Source::other, Source::pseudo}) {
            SCOPED_TRACE(::testing::Message() << "batched " << batched << " source " << int(source));
            std::vector<FileSearcher::Outcome> got = searchInChild(matcher_, at.get(), list, batched, source);
            ASSERT_EQ(got.size(), list.size());
            EXPECT_EQ(got[0].result, R::match);
            EXPECT_EQ(got[2].result, R::noMatch);
            EXPECT_EQ(got[3].result, R::match);
            if (source == Source::pseudo) {
                // kmsg and its kind: a file that could not be read, and said so.
                EXPECT_EQ(got[1].result, R::error);
                EXPECT_EQ(got[1].error, EAGAIN);
            } else {
                EXPECT_EQ(got[1].result, R::noMatch);  // as a FIFO without a writer
            }
        }
    }
    ::unlink(fifo.c_str());
}

TEST_F(FileSearch, APseudoFileIsSearchedUpToItsLimit) {
    // Text a little past the limit, the text just after it.
    const fs::path path = dir() / "endless";
    {
        Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
        ASSERT_GE(fd.get(), 0);
        const std::string lines = [] {
            std::string s;
            while (s.size() < (1 << 20)) s += "some text that goes on and on\n";
            return s.substr(0, 1 << 20);
        }();
        for (size_t at = 0; at < pseudoLimit + lines.size(); at += lines.size())
            ASSERT_EQ(::write(fd.get(), lines.data(), lines.size()), ssize_t(lines.size()));
        ASSERT_EQ(::pwrite(fd.get(), " needle ", 8, off_t(pseudoLimit) + 100), 8);
    }
    Fd at(::open(dir().c_str(), O_RDONLY | O_DIRECTORY));
    FileSearcher searcher(matcher_, OwnOutput{}, FileSearcher::Batching::off);
    FileSearcher::Outcome cut = searcher.search(at.get(), {"endless", false}, Source::pseudo);
    EXPECT_EQ(cut.result, R::error);
    EXPECT_EQ(cut.error, EFBIG);
    // Elsewhere the whole file is searched.
    EXPECT_EQ(searcher.search(at.get(), {"endless", false}, Source::other).result, R::match);
    EXPECT_EQ(searcher.search(at.get(), {"endless", false}, Source::local).result, R::match);
    {
        Fd fd(::open(path.c_str(), O_WRONLY));
        ASSERT_EQ(::pwrite(fd.get(), " needle ", 8, off_t(pseudoLimit) - 100), 8);
    }
    EXPECT_EQ(searcher.search(at.get(), {"endless", false}, Source::pseudo).result, R::match);
    ::unlink(path.c_str());
}

// Waits until `path` is mapped in this process, or `bound` has passed.
void waitMapped(const std::string& path, std::chrono::milliseconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < end) {
        std::ifstream maps("/proc/self/maps");
        std::string line;
        while (std::getline(maps, line))
            if (line.size() >= path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0) return;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

TEST_F(FileSearch, AFileCutShortWhileItIsSearchedIsAReadError) {
    // Big enough to be mapped and searched by several threads; text first, then
    // a hole, the text at the end. Cut to 64 KiB while the search runs, what it
    // had mapped is gone: a read error, never a crash. The file is read for its
    // first MiB before it is mapped: the cut comes later from attempt to attempt.
    setMappedHelpers(3);
    const fs::path path = dir() / "shrinking.txt";
    Fd at(::open(dir().c_str(), O_RDONLY | O_DIRECTORY));
    FileSearcher searcher(matcher_, OwnOutput{}, FileSearcher::Batching::off);
    int cut = 0;
    for (int attempt = 0; attempt < 20 && cut < 3; ++attempt) {
        {
            Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
            ASSERT_GE(fd.get(), 0);
            const std::string text(64 * 1024, 't');
            ASSERT_EQ(::write(fd.get(), text.data(), text.size()), ssize_t(text.size()));
            ASSERT_EQ(::pwrite(fd.get(), " needle", 7, (off_t(512) << 20) - 7), 7);
        }
        // Every other attempt cuts once the mapping is there: timed alone, an
        // instrumented build's search may not have mapped it by the last attempt.
        std::thread cutter([&] {
            if (attempt % 2 == 1) {
                waitMapped(path.string(), std::chrono::seconds(10));
                std::this_thread::sleep_for(std::chrono::microseconds(200 * (attempt / 2)));
            } else {
                std::this_thread::sleep_for(std::chrono::microseconds(500 + 750 * attempt));
            }
            ASSERT_EQ(::truncate(path.c_str(), 64 * 1024), 0);
        });
        FileSearcher::Outcome got = searcher.search(at.get(), {"shrinking.txt", false}, Source::local);
        cutter.join();
        if (got.result == R::error) {
            EXPECT_EQ(got.error, EIO);
            ++cut;
        } else {
            // Done before the cut, or cut before it was mapped.
            EXPECT_TRUE(got.result == R::match || got.result == R::noMatch);
        }
    }
    setMappedHelpers(0);
    ::unlink(path.c_str());
    EXPECT_GT(cut, 0) << "never cut while mapped";
    // Whole, a mapped file is searched across the pieces the threads take (2 MiB):
    // the text straddling a piece's end, and a word glued on across one.
    auto mapped = [&](const char* name, off_t offset, const char* text) {
        Fd fd(::open((dir() / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
        const std::string head(64 * 1024, 'm');
        const size_t n = std::strlen(text);
        return ::write(fd.get(), head.data(), head.size()) == ssize_t(head.size()) &&
               ::pwrite(fd.get(), text, n, offset) == ssize_t(n) && ::ftruncate(fd.get(), off_t(80) << 20) == 0;
    };
    ASSERT_TRUE(mapped("straddles.txt", (off_t(8) << 20) - 3, " needle "));
    ASSERT_TRUE(mapped("glued.txt", (off_t(8) << 20) - 1, "xneedle "));  // starts a piece
    setMappedHelpers(3);
    EXPECT_EQ(searcher.search(at.get(), {"straddles.txt", false}, Source::local).result, R::match);
    EXPECT_EQ(searcher.search(at.get(), {"glued.txt", false}, Source::local).result, R::noMatch);
    setMappedHelpers(0);  // one thread: it takes every piece itself
    EXPECT_EQ(searcher.search(at.get(), {"straddles.txt", false}, Source::local).result, R::match);
    EXPECT_EQ(searcher.search(at.get(), {"glued.txt", false}, Source::local).result, R::noMatch);
    ::unlink((dir() / "straddles.txt").c_str());
    ::unlink((dir() / "glued.txt").c_str());
}

TEST(LiveCount, GrowsAtMostTenTimesASecondAndEndsAtTheTotal) {
    support::ScratchFolder folder("grep-progress");
    const fs::path path = folder.path() / "count";
    ASSERT_TRUE(support::writeFile(path, ""));
    const auto start = std::chrono::steady_clock::now();
    std::atomic<bool> done{false};
    std::vector<std::string> seen;  // each value the reader saw change to
    std::thread reader([&] {
        while (!done.load()) {
            std::string now = support::readFile(path);
            if (!now.empty() && (seen.empty() || seen.back() != now)) seen.push_back(now);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    {
        Progress progress(path.c_str());
        std::vector<std::thread> workers;
        for (int w = 0; w < 4; ++w) {
            workers.emplace_back([&] {
                for (int i = 0; i < 200; ++i) {
                    progress.add(1 + i % 2);  // 300 each
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
            });
        }
        for (std::thread& t : workers) t.join();
        progress.finish();
    }
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    done = true;
    reader.join();
    EXPECT_EQ(support::readFile(path), "1200\n");
    ASSERT_FALSE(seen.empty());
    // One write a tenth of a second and the last: no more changes could be seen.
    EXPECT_LE(seen.size(), size_t(ms / 100 + 2)) << ms << " ms";
    EXPECT_GE(seen.size(), 2u) << "the count was written only at the end";
    uint64_t last = 0;
    for (const std::string& v : seen) {
        ASSERT_FALSE(v.empty());
        ASSERT_EQ(v.back(), '\n') << v;
        uint64_t n = std::stoull(v);
        EXPECT_GE(n, last) << "the count went down";
        last = n;
    }
}

}  // namespace
}  // namespace grep
