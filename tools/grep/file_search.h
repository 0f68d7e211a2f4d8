// Searching the files of the walk: open each without following a symlink it was
// not named by, read it through the scanner, and never count grep.com's own
// output file as a match. Files of one folder go in batches (batch_reads.h).
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <memory>

#include "tools/grep/batch_reads.h"
#include "tools/grep/search.h"

namespace grep {

// Standard output and error, where they are regular files (written while we
// search): the files of the run that started us, known by what they are,
// not by their names, so a user's file of the same name is searched.
struct OwnOutput {
    bool isFile = false;
    dev_t dev = 0;
    ino_t ino = 0;
    bool errorIsFile = false;
    dev_t errorDev = 0;
    ino_t errorIno = 0;
    static OwnOutput ofStdio();
    bool isOwn(const struct stat& file) const;
    // Whether a file of inode number `fileIno` (0: not known) may be one of them.
    bool mayBe(ino_t fileIno) const {
        return (isFile && (fileIno == 0 || fileIno == ino)) ||
               (errorIsFile && (fileIno == 0 || fileIno == errorIno));
    }
};

class FileSearcher {
public:
    enum class Result { match, noMatch, gone, error };

    struct File {
        const char* name;
        bool follow;  // the pattern named it: a symlink is followed
        // Its inode number as its folder's listing gives it, or 0 when not known:
        // a match of another number is not our own output, and costs no fstat.
        ino_t ino = 0;
    };
    struct Outcome {
        Result result;
        int error;  // the errno, for Result::error
    };

    // When files are opened and first read in batches of up to batchFiles
    // through the ring (BatchReader), where the system allows it. From the page
    // cache plain calls cost no more than the ring's requests, and less at
    // fifteen threads: the kernel tree in 64 ms against 72, in half the memory.
    // From the disk the ring's reads overlap, and plain calls wait for each:
    // 1.3-1.8 s against 0.7-1.0 cold at fifteen.
    enum class Batching {
        off,
        on,
        // The ring for the next files where the last ones searched made the
        // system read from a disk, plain calls where they came from memory. A
        // file system whose reads cannot be told apart (network, FUSE), or a
        // kernel that does not count them, has the ring throughout.
        fromDisk,
    };
    FileSearcher(const text::Matcher& matcher, OwnOutput output, Batching batching = Batching::on,
                 size_t batchFiles = BatchReader::capacityShared);
    ~FileSearcher() { closeAll(); }
    FileSearcher(const FileSearcher&) = delete;
    FileSearcher& operator=(const FileSearcher&) = delete;
    bool ready() const { return scanner_.ready(); }
    // Whether the next files go through the ring.
    bool batched() const { return useRing_ && batch_ && batch_->ready(); }
    // Scanner::scratch: free while no search() runs.
    uint8_t* scratch() { return scanner_.scratch(); }
    size_t scratchSize() const { return scanner_.scratchSize(); }

    // files[i] in the folder `dirFd` (or AT_FDCWD) into outcomes[i], in order.
    // source: the folder's file system (search.h). Pseudo files are never batched:
    // a ring's read waits for data even on a file opened not to.
    void search(int dirFd, const File* files, size_t n, Source source, Outcome* outcomes);
    Outcome search(int dirFd, File file, Source source);

    // Closes the files searched so far, and the fds given to closeLater. They are
    // closed a run at a time: a system call costs more than the work of a small
    // file's close.
    void closeAll();
    void closeLater(int fd);
    bool closePending() const { return pendingCount_ > 0; }

private:
    static int openFlags(bool follow);
    // Batching::fromDisk: whether the ring is for the next files, by what the
    // files just searched cost the system (source: theirs).
    void chooseReads(Source source);
    bool ringReady();
    Outcome searchOpen(int fd, Scanner::Result scanned, ino_t ino);

    static constexpr int pendingMax = 64;
    int pending_[pendingMax];
    int pendingCount_ = 0;
    Scanner scanner_;
    OwnOutput output_;
    std::unique_ptr<BatchReader> batch_;
    Batching batching_;
    size_t batchFiles_;
    bool useRing_ = false;
    bool ringTried_ = false;  // the reader is made once, when first wanted
    // Blocks read from disk at the last look: by this thread, by the process.
    long threadBlocks_ = 0;
    long processBlocks_ = 0;
};

}  // namespace grep
