// What the parallel walk is made of on every system: the specs grouped by
// folder, the jobs (a folder to list, a batch of files to search) and the pool
// of workers that takes them. Listing a folder and searching a file are each
// system's own (walk.cpp, walk_windows.cpp).
#pragma once
#include <pthread.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include "tools/grep/file_search_windows.h"
#else
#include "tools/grep/file_search.h"
#endif
#include "tools/grep/listing.h"
#include "tools/grep/progress.h"
#include "tools/grep/search.h"
#include "tools/grep/walk.h"
#include "tools/grep/wildcard.h"

namespace grep {

// Files handed to a worker at a time: big folders spread over the workers.
inline constexpr size_t batchSize = 16;

// A worker's stack: the walk keeps nothing big on it. The default (8 MiB each)
// would spend a memory limit on address space no worker uses.
inline constexpr size_t workerStack = 512 * 1024;

// Specs that share a folder: one walk serves them all.
struct Group {
    std::string dir;                    // the folder as given (without a leading "./"); "" is here
    std::string prefix;                 // "" or dir with a slash after it
    std::vector<NamePattern> patterns;  // matched against the listing
    std::vector<std::string> named;     // plain names without subfolders: no listing needed
};

// A folder of a walk, by its path below the group's folder. Workers have file
// tables of their own, so a folder goes from worker to worker by name, not by fd.
// What a folder's file system lets the walk assume (folderFs).
struct FolderFs {
    Source source = Source::other;
    bool listedInodes = false;   // a listing's d_ino is the file's st_ino (not so on overlayfs)
};

struct Folder {
    const Group* group = nullptr;
    std::string below;   // "" for the group's folder, else "a/b"
    std::string prefix;  // what goes before an entry's name in the output
    // The parent's, when it was listed: this folder's too unless a mount point
    // lies between (then found anew).
    FolderFs parentFs;
    bool hasParent = false;
};
using FolderRef = std::shared_ptr<const Folder>;

struct FileEntry {
    std::string name;
    ino_t ino = 0;         // as the listing gave it; 0 when not known
    bool follow = false;   // named by a spec: a symlink is followed
    bool trueIno = false;  // ino is the file's own (FileSearcher::File)
};

struct Job {
    enum Kind { folder, files } kind = folder;
    FolderRef where;  // files: null for names given whole (relative to here)
    std::vector<FileEntry> entries;
    // files: the folder's Source (folderFs), found once when it was listed; for names
    // given whole, that of the folder each lies in (they are grouped by it).
    Source source = Source::other;
};

class Pool;
// A thread of the pool: work(pool, true). Each platform's walk has its own.
void* workerMain(void* pool);

// The jobs and the workers. A worker is started only when a job waits and no
// worker is idle, so there are never more workers than work; when a thread or
// a worker's memory cannot be had, no more are started and those there are do
// all the work.
class Pool {
public:
    Pool(const text::Matcher& matcher, const SearchRequest& request, Progress& progress)
        : matcher_(matcher),
          request_(request),
          progress_(progress),
          output_(OwnOutput::ofStdio()),
          limit_(request.threads == 0 ? 1 : request.threads) {
        threads_.reserve(limit_);
    }

    const text::Matcher& matcher() const { return matcher_; }
    const SearchRequest& request() const { return request_; }
    OwnOutput output() const { return output_; }
    Progress& progress() { return progress_; }

    void push(Job&& job) {
        bool start = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stack_.push_back(std::move(job));
            ++pending_;
            // Jobs waiting beyond the workers free to take them, counting those
            // started and not yet at their first job.
            if (!noMore_ && alive_ > 0 && alive_ < limit_ && stack_.size() > idle_ + starting_) {
                ++alive_;
                ++starting_;
                start = true;
            }
        }
        wake_.notify_one();
        if (start) startWorker();
    }

    // A job back on the stack, as it was: its worker ran out of memory.
    void giveBack(Job&& job) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stack_.push_back(std::move(job));
        }
        wake_.notify_one();
    }

    // A job that could not even be given back: the list will be incomplete.
    void lose() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            lost_ = true;
            --pending_;
        }
        wake_.notify_all();
    }

    // False when all work is done, or no worker is left to do it. `first`: the
    // worker's first call.
    bool pop(Job& job, bool first) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (first) --starting_;
        ++idle_;
        wake_.wait(lock, [&] { return !stack_.empty() || pending_ == 0; });
        --idle_;
        if (stack_.empty()) return false;
        job = std::move(stack_.back());
        stack_.pop_back();
        return true;
    }

    void done() {
        bool last;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            last = --pending_ == 0;
        }
        if (last) wake_.notify_all();
    }

    // The calling thread becomes the first worker.
    void enterFirst() {
        std::lock_guard<std::mutex> lock(mutex_);
        ++alive_;
        ++starting_;
    }

    // A worker leaves with what it found. outOfMemory: it could not go on, and
    // no more workers are started. started: it got as far as its first job.
    void leave(Listing&& found, bool outOfMemory, bool started) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            --alive_;
            if (!started) --starting_;
            if (outOfMemory) noMore_ = true;
            try {
                listing_.take(std::move(found));
            } catch (const std::bad_alloc&) {
                lost_ = true;
            }
        }
        wake_.notify_all();
    }

    // After the first worker left: waits for the others. True when every job
    // was done.
    bool finish() {
        std::vector<pthread_t> threads;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return alive_ == 0; });
            threads.swap(threads_);
        }
        for (pthread_t t : threads) pthread_join(t, nullptr);
        return pending_ == 0 && !lost_;
    }

    Listing& listing() { return listing_; }

private:
    void startWorker() {
        pthread_attr_t attr;
        bool ok = pthread_attr_init(&attr) == 0;
        if (ok) {
            pthread_attr_setstacksize(&attr, workerStack);
            pthread_t t;
            ok = pthread_create(&t, &attr, workerMain, this) == 0;
            pthread_attr_destroy(&attr);
            if (ok) {
                std::lock_guard<std::mutex> lock(mutex_);
                threads_.push_back(t);  // reserved for the limit: no allocation here
                return;
            }
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            --alive_;
            --starting_;
            noMore_ = true;
        }
        wake_.notify_all();
    }

    const text::Matcher& matcher_;
    const SearchRequest& request_;
    Progress& progress_;
    const OwnOutput output_;
    const unsigned limit_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Job> stack_;
    size_t pending_ = 0;     // jobs pushed and not yet finished
    unsigned idle_ = 0;      // workers waiting for a job
    unsigned alive_ = 0;     // workers started and not yet left
    unsigned starting_ = 0;  // of those, not yet at their first job
    bool noMore_ = false;
    bool lost_ = false;  // a worker's findings could not be kept
    std::vector<pthread_t> threads_;
    Listing listing_;
};

inline bool isVcsFolder(std::string_view name) { return name == ".git" || name == ".hg" || name == ".svn"; }

// How a folder of the walk, and a file of a job, are named in a message.
inline std::string folderName(const Folder& f) {
    if (f.prefix.empty()) return ".";
    if (f.prefix.size() > 1) return f.prefix.substr(0, f.prefix.size() - 1);
    return f.prefix;
}

inline std::string shownName(const FolderRef& where, const FileEntry& e) {
    return where ? where->prefix + e.name : e.name;
}

// A subfolder met in a listing, as a job.
inline void pushFolder(Pool& pool, const Folder& parent, std::string_view name, const FolderFs& fs) {
    auto child = std::make_shared<Folder>();
    child->group = parent.group;
    child->below = parent.below.empty() ? std::string(name) : parent.below + "/" + std::string(name);
    child->prefix = parent.prefix + std::string(name) + "/";
    child->parentFs = fs;
    child->hasParent = true;
    Job job;
    job.kind = Job::folder;
    job.where = std::move(child);
    pool.push(std::move(job));
}

// A folder's files, listed so far, as a job of their own for the next free worker.
inline void handOn(Pool& pool, const FolderRef& where, std::vector<FileEntry>& entries, Source source) {
    Job job;
    job.kind = Job::files;
    job.where = where;
    job.entries.swap(entries);
    job.source = source;
    pool.push(std::move(job));
}

// One worker's jobs on the calling thread, until there are none. W, the system's
// worker, is made from the pool, is ready() when it has what it needs, lists a
// folder with folder(where), searches a job's files with searchFiles(where,
// entries, source), and gathers what it finds in `found`. False when it could
// not do its share for want of memory: the job it was on goes back for another.
template <class W>
bool runWorker(Pool& pool) {
    std::unique_ptr<W> w;
    try {
        w = std::make_unique<W>(pool);
    } catch (const std::bad_alloc&) {
        pool.leave({}, true, false);
        return false;
    }
    const bool started = w->ready();
    bool ok = started;
    Job job;
    for (bool first = true; ok && pool.pop(job, first); first = false) {
        try {
            if (job.kind == Job::folder) {
                w->folder(job.where);
            } else {
                w->searchFiles(job.where, job.entries, job.source);
            }
        } catch (const std::bad_alloc&) {
            // Done again by another worker; what this one found of it is kept
            // (the lists are made unique at the end).
            try {
                pool.giveBack(std::move(job));
            } catch (const std::bad_alloc&) {
                pool.lose();
            }
            ok = false;
            break;
        }
        job = Job{};
        pool.done();
    }
    // Its buffers go before its findings join the others': the list grows there
    // while every worker may still hold its own.
    Listing found = std::move(w->found);
    w.reset();
    pool.leave(std::move(found), !ok, started);
    return ok;
}

// Groups the specs by folder: a plain name that is a folder means the files in
// it; "./" in front changes nothing.
std::vector<Group> groupSpecs(const std::vector<std::string>& specs, bool subdirectories);

// Each system's walk provides these.
// One worker's life (runWorker); fresh: a thread of the pool, not the one that
// started the search.
bool work(Pool& pool, bool fresh);
// Whether a path names a folder (links followed), or anything at all.
bool isFolderPath(const std::string& path);
bool pathExists(const std::string& path);
// A name a spec gives whole: 0, whether it is a regular file and its Source; or
// the error, for Listing::problem.
int lookNamed(const std::string& path, bool& regular, Source& source);
bool isNotFound(int err);

}  // namespace grep
