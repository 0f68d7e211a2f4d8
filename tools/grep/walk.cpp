#include "tools/grep/walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/vfs.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>

#if defined(__linux__) && __has_include(<linux/close_range.h>)
#include <linux/close_range.h>
#endif
#if defined(__linux__) && __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#define TVGREP_OPENAT2 1
#endif

#include "posix/fd.h"
#include "text/cp437.h"
#include "tools/grep/descriptors.h"
#include "tools/grep/file_search.h"
#include "tools/grep/jobs.h"
#include "tools/grep/listing.h"
#include "tools/grep/progress.h"
#include "tools/grep/wildcard.h"

namespace grep {

namespace {

using posix::Fd;

// The most of a folder's files put in order at once: a folder of 200,000 held
// whole before the first went out would double what its jobs take.
constexpr size_t sortRun = 1024;

// Opens the folder `below` under `base` without following any symlink on the way
// (the walk never follows one). Long paths go a piece at a time. With sameFs, it
// tells whether the folder is known to be on base's file system (no mount point
// crossed on the way): then the file system need not be asked about it.
int openBelow(int base, std::string_view below, bool* sameFs = nullptr) {
    if (sameFs != nullptr) *sameFs = false;
    OwnDescriptorCalls unseen;  // openat2 it does not see, and the folders on the way
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW;
    constexpr size_t piece = 2048;
    Fd hold;
    int at = base;
    while (below.size() > piece) {
        size_t cut = below.rfind('/', piece);
        if (cut == std::string_view::npos || cut == 0) break;
        int fd = openBelow(at, below.substr(0, cut));
        if (fd < 0) return -1;
        hold = Fd(fd);
        at = fd;
        below.remove_prefix(cut + 1);
    }
    std::string path(below);
#if defined(TVGREP_OPENAT2) && defined(SYS_openat2)
    static std::atomic<bool> noOpenat2{false};
    if (!noOpenat2.load(std::memory_order_relaxed)) {
        struct open_how how {};
        how.flags = flags;
        how.resolve = RESOLVE_NO_SYMLINKS;  // magic links (/proc) are symlinks too
        long fd = -1;
        if (sameFs != nullptr && at == base) {
            how.resolve |= RESOLVE_NO_XDEV;
            fd = ::syscall(SYS_openat2, at, path.c_str(), &how, sizeof how);
            if (fd >= 0) {
                *sameFs = true;
                return int(fd);
            }
            how.resolve &= ~uint64_t(RESOLVE_NO_XDEV);
            if (errno != EXDEV) fd = -2;  // the plain open decides
        }
        if (fd == -1 || fd == -2) fd = ::syscall(SYS_openat2, at, path.c_str(), &how, sizeof how);
        if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return int(fd);
        noOpenat2.store(true, std::memory_order_relaxed);  // an older kernel or a filter
    }
#endif
    // Without openat2 only the last step is checked; the folders on the way were
    // folders when they were listed.
    return ::openat(at, path.c_str(), flags);
}

// What reads of the files in this folder may be trusted to do (search.h), by its
// file system. Short reads end a file on the local disk and memory file systems;
// FUSE and network file systems may return less before the end. The pseudo file
// systems hold files that never end or wait for data (kmsg, trace pipes), or
// claim sizes no search should read (kcore).
#ifdef __linux__
Source sourceOf(const struct statfs& fs) {
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53UL:      // ext2, ext3, ext4
    case 0x58465342UL:  // xfs
    case 0x9123683EUL:  // btrfs
    case 0x01021994UL:  // tmpfs
    case 0x794C7630UL:  // overlayfs
    case 0xF2F52010UL:  // f2fs
        return Source::local;
    case 0x9FA0UL:      // proc
    case 0x62656572UL:  // sysfs
    case 0x64626720UL:  // debugfs
    case 0x74726163UL:  // tracefs
    case 0x73636673UL:  // securityfs
    case 0x0027E0EBUL:  // cgroup
    case 0x63677270UL:  // cgroup2
    case 0x6165676CUL:  // pstore
    case 0xCAFE4A11UL:  // bpf
    case 0x62656570UL:  // configfs
    case 0xDE5E81E4UL:  // efivarfs
    case 0xF97CFF8CUL:  // selinuxfs
    case 0x43415D53UL:  // smackfs
    case 0x42494E4DUL:  // binfmt_misc
    case 0x65735543UL:  // fusectl
    case 0x00001CD1UL:  // devpts
    case 0x19800202UL:  // mqueue
    case 0x67596969UL:  // rpc_pipefs
    case 0x6E736673UL:  // nsfs
        return Source::pseudo;
    default: return Source::other;
    }
}
#endif

FolderFs folderFs(int dirFd) {
    FolderFs kind;
#ifdef __linux__
    struct statfs fs;
    if (::fstatfs(dirFd, &fs) == 0) {
        kind.source = sourceOf(fs);
        const unsigned long type = static_cast<unsigned long>(fs.f_type);
        kind.listedInodes = type == 0xEF53UL || type == 0x01021994UL || type == 0x58465342UL ||
                            type == 0x9123683EUL || type == 0xF2F52010UL;  // ext4, tmpfs, xfs, btrfs, f2fs
    }
#else
    (void)dirFd;
#endif
    return kind;
}

Source pathSource(const char* path) {
#ifdef __linux__
    struct statfs fs;
    if (::statfs(path, &fs) == 0) return sourceOf(fs);
#else
    (void)path;
#endif
    return Source::other;
}

class Worker {
public:
    explicit Worker(Pool& pool)
        : pool_(pool),
          searcher_(pool.matcher(), pool.output(), FileSearcher::Batching::fromDisk,
                    pool.request().threads <= 1 ? BatchReader::capacityMax : BatchReader::capacityShared) {}

    ~Worker() {
        OwnDescriptorCalls unseen;
        open_.reset();
        tops_.clear();
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    bool ready() const { return searcher_.ready(); }

    Listing found;

private:
    friend bool runWorker<Worker>(Pool& pool);

    // A folder turned into a symlink after it was listed is not one to follow: no
    // word of it.
    void cannotOpen(const Folder& where, int err) {
        if (!(err == ELOOP && !where.below.empty())) found.problem(folderName(where), err);
    }

    // The fd of a folder, kept while this worker goes on with it. The pattern's own
    // folder may be a symlink: it is named directly.
    int openFolder(const FolderRef& where) {
        if (openFolder_ == where) return open_.get();
        const Group* g = where->group;
        OwnDescriptorCalls unseen;
        auto it = tops_.find(g);
        if (it == tops_.end()) {
            int fd = ::openat(AT_FDCWD, g->dir.empty() ? "." : g->dir.c_str(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
            if (fd < 0) return -1;
            it = tops_.emplace(g, Fd(fd)).first;
        }
        if (where->below.empty()) {
            openSameFs_ = false;
            return it->second.get();
        }
        // Closed with the files' fds, a run of them at a time.
        if (open_.get() >= 0) searcher_.closeLater(open_.release());
        openFolder_.reset();
        int fd = openBelow(it->second.get(), where->below, &openSameFs_);
        if (fd < 0 && errno == EMFILE && searcher_.closePending()) {
            searcher_.closeAll();
            fd = openBelow(it->second.get(), where->below, &openSameFs_);
        }
        if (fd < 0) return -1;
        open_ = Fd(fd);
        openFolder_ = where;
        return fd;
    }

    // Lists a folder: subfolders become jobs, matching files go out in batches as
    // the listing fills them; this worker keeps the first batch for itself.
    void folder(const FolderRef& where) {
        int fd = openFolder(where);
        if (fd < 0) {
            cannotOpen(*where, errno);
            return;
        }
        const FolderFs fs = where->hasParent && openSameFs_ ? where->parentFs : folderFs(fd);
        const Source source = fs.source;
        const bool recursive = pool_.request().subdirectories;
        const bool top = where->below.empty();
        const Group& group = *where->group;

        // In the order of their inodes, a run of up to sortRun files at a time:
        // from a cold cache the opens then read the inode table and the files'
        // blocks largely in the order they lie on disk, not in the listing's hash
        // order. This worker keeps the first batch; the rest go out as jobs.
        std::vector<FileEntry> files, mine;
        auto handOnRun = [&] {
            std::sort(files.begin(), files.end(),
                      [](const FileEntry& a, const FileEntry& b) { return a.ino < b.ino; });
            size_t at = 0;
            if (mine.empty()) {
                for (; at < files.size() && at < batchSize; ++at) mine.push_back(std::move(files[at]));
            }
            for (; at < files.size(); at += batchSize) {
                const auto from = files.begin() + ptrdiff_t(at);
                std::vector<FileEntry> batch(
                    std::make_move_iterator(from),
                    std::make_move_iterator(from + ptrdiff_t(std::min(batchSize, files.size() - at))));
                handOn(pool_, where, batch, source);
            }
            files.clear();
        };
        auto add = [&](FileEntry&& e) {
            files.push_back(std::move(e));
            if (files.size() == sortRun) handOnRun();
        };
        auto consider = [&](const char* cname, unsigned char type, ino_t ino) {
            std::string_view name(cname);
            if (name == "." || name == "..") return;
            if (type == DT_UNKNOWN) {
                struct stat st;
                if (::fstatat(fd, cname, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
                type = S_ISDIR(st.st_mode)   ? DT_DIR
                       : S_ISREG(st.st_mode) ? DT_REG
                       : S_ISLNK(st.st_mode) ? DT_LNK
                                             : DT_FIFO;
            }
            if (type == DT_DIR) {
                if (recursive && !isVcsFolder(name)) {
                    pushFolder(pool_, *where, name, fs);
                }
                return;
            }
            if (type != DT_REG && type != DT_LNK) return;  // FIFOs, sockets, devices
            for (const NamePattern& p : group.patterns) {
                if (!p.matches(name)) continue;
                if (type == DT_REG) {
                    add({std::string(name), ino, false, fs.listedInodes});
                } else if (top && p.literal()) {
                    // A symlink the pattern names itself is followed, to a regular file only.
                    struct stat st;
                    if (::fstatat(fd, cname, &st, 0) == 0 && S_ISREG(st.st_mode))
                        add({std::string(name), ino, true, false});
                }
                return;
            }
        };

#if defined(__linux__) && defined(__GLIBC__)
        // Into the searcher's buffer: this folder's files are searched after the
        // listing, so a buffer of its own would only add to a worker's memory.
        char* const listing = reinterpret_cast<char*>(searcher_.scratch());
        const size_t listingSize = searcher_.scratchSize();
        for (;;) {
            ssize_t got = ::getdents64(fd, listing, listingSize);
            // Only an empty listing is the end: ext4 now and then stops short of
            // a full buffer with entries left.
            if (got == 0) break;
            if (got < 0) {
                if (errno == EINTR) continue;
                found.problem(folderName(*where), errno);
                break;
            }
            for (ssize_t off = 0; off < got;) {
                auto* entry = reinterpret_cast<struct dirent64*>(listing + off);
                consider(entry->d_name, entry->d_type, ino_t(entry->d_ino));
                off += entry->d_reclen;
            }
        }
#else
        int copy = ::dup(fd);
        DIR* stream = copy >= 0 ? ::fdopendir(copy) : nullptr;
        if (stream == nullptr) {
            found.problem(folderName(*where), errno);
            if (copy >= 0) ::close(copy);
        } else {
            errno = 0;
            while (struct dirent* entry = ::readdir(stream)) consider(entry->d_name, entry->d_type, 0);
            if (errno != 0) found.problem(folderName(*where), errno);
            ::closedir(stream);
        }
#endif
        handOnRun();
        searchFiles(where, mine, source);
    }

    void searchFiles(const FolderRef& where, const std::vector<FileEntry>& entries, Source source) {
        if (entries.empty()) return;
        int at = AT_FDCWD;
        if (where) {
            at = openFolder(where);
            if (at < 0) {
                cannotOpen(*where, errno);
                return;
            }
        }
        files_.clear();
        for (const FileEntry& e : entries)
            files_.push_back({e.name.c_str(), e.follow, e.trueIno ? e.ino : 0});
        outcomes_.resize(files_.size());
        searcher_.search(at, files_.data(), files_.size(), source, outcomes_.data());
        uint64_t searched = 0;
        for (size_t i = 0; i < entries.size(); ++i) {
            const FileSearcher::Result r = outcomes_[i].result;
            searched += r == FileSearcher::Result::match || r == FileSearcher::Result::noMatch;
            switch (r) {
            case FileSearcher::Result::match:
                found.match(where ? std::string_view(where->prefix) : std::string_view(), entries[i].name);
                break;
            case FileSearcher::Result::error:
                found.problem(shownName(where, entries[i]), outcomes_[i].error);
                break;
            default: break;
            }
        }
        pool_.progress().add(searched);
    }

    Pool& pool_;
    FileSearcher searcher_;
    std::vector<FileSearcher::File> files_;  // a job's files, as the searcher takes them
    std::vector<FileSearcher::Outcome> outcomes_;
    std::map<const Group*, Fd> tops_;  // each group's folder, opened once per worker
    FolderRef openFolder_;             // the folder open_ holds
    bool openSameFs_ = false;          // open_ is on the group folder's file system
    Fd open_;
};

// A file table of the calling thread's own: opening and closing in a shared table
// serialises every worker on its lock. Folders pass between workers by name for
// this. Before the worker opens anything, so what it opens is in its table alone.
// fresh: a thread of the pool, which needs nothing the thread that started it had
// open (its folders, files and ring would stay open here, never closed) but fds
// 0-2, though only the main thread writes them, and `keep` (the live count's).
void ownFileTable(bool fresh, int keep) {
#ifdef __linux__
#if defined(SYS_close_range) && defined(CLOSE_RANGE_UNSHARE)
    if (fresh) {
        bool done;
        if (keep < 3) {
            done = ::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_UNSHARE) == 0;
        } else if (keep == 3) {
            done = ::syscall(SYS_close_range, 4U, ~0U, CLOSE_RANGE_UNSHARE) == 0;
        } else {
            done = ::syscall(SYS_close_range, 3U, unsigned(keep) - 1, CLOSE_RANGE_UNSHARE) == 0;
            if (done) ::syscall(SYS_close_range, unsigned(keep) + 1, ~0U, 0U);
        }
        if (done) return;
    }
#endif
    // An older kernel or a filter: a copy of the table, as it is.
    ::unshare(CLONE_FILES);
#else
    (void)fresh;
    (void)keep;
#endif
}

}  // namespace

// fresh: see ownFileTable.
bool work(Pool& pool, bool fresh) {
    ownFileTable(fresh, pool.progress().fd());
    return runWorker<Worker>(pool);
}

bool isFolderPath(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool pathExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

int lookNamed(const std::string& path, bool& regular, Source& source) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return errno;
    regular = S_ISREG(st.st_mode);
    if (regular) source = pathSource(path.c_str());
    return 0;
}

bool isNotFound(int err) { return err == ENOENT; }

}  // namespace grep
