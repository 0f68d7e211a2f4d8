// Searching the files of one folder: in batches through io_uring and one by one
// the outcomes are the same, for every kind of name a folder can hold, across
// the first read's end, and with almost no fds left.
#include <fcntl.h>
#include <liburing.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "posix/fd.h"
#include "tests/support/files.h"
#include "tools/grep/file_search.h"

namespace tvgrep {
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
        folder_ = new support::ScratchFolder("tvgrep-files");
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
        for (bool shortReadEnds : {true, false}) {
            FileSearcher searcher(matcher_, OwnOutput{}, batched);
            ASSERT_TRUE(searcher.ready());
            if (batched) {
                EXPECT_EQ(searcher.batched(), ioUringWorks());
            }
            std::vector<FileSearcher::Outcome> got(list.size());
            searcher.search(at.get(), list.data(), list.size(), shortReadEnds, got.data());
            for (size_t i = 0; i < list.size(); ++i) {
                const Case& c = cases()[i % cases().size()];
                EXPECT_EQ(got[i].result, c.want)
                    << c.name << " follow " << c.follow << " batched " << batched;
                if (c.want == R::error) {
                    EXPECT_EQ(got[i].error, c.error) << c.name;
                }
                // The same file alone: the same outcome.
                FileSearcher::Outcome one = searcher.search(at.get(), list[i], shortReadEnds);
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
        searchers.push_back(std::make_unique<FileSearcher>(matcher_, OwnOutput{}, true));
        batched += searchers.back()->batched();
    }
    EXPECT_EQ(batched, ioUringWorks() ? processors : 0);
    // A reader given back is there for the next worker.
    searchers.erase(searchers.begin());
    FileSearcher next(matcher_, OwnOutput{}, true);
    EXPECT_EQ(next.batched(), ioUringWorks());
}

TEST_F(FileSearch, OwnOutputIsNeverAMatch) {
    struct stat st;
    ASSERT_EQ(::stat((dir() / "hit.txt").c_str(), &st), 0);
    OwnOutput own{true, st.st_dev, st.st_ino};
    Fd at(::open(dir().c_str(), O_RDONLY | O_DIRECTORY));
    const std::vector<FileSearcher::File> list = {
        {"late.txt", false}, {"hit.txt", false}, {"link", true}, {"edge.txt", false}};
    for (bool batched : {true, false}) {
        FileSearcher searcher(matcher_, own, batched);
        std::vector<FileSearcher::Outcome> got(list.size());
        searcher.search(at.get(), list.data(), list.size(), true, got.data());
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
        FileSearcher searcher(matcher_, OwnOutput{}, batched);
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
        searcher.search(at.get(), list.data(), list.size(), true, got.data());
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

}  // namespace
}  // namespace tvgrep
