#include "tools/grep/walk.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#ifdef __linux__
#include <sys/vfs.h>
#endif
#include <unistd.h>

#if defined(__linux__) && __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#define TVGREP_OPENAT2 1
#endif

#include "tools/grep/search.h"
#include "tools/grep/wildcard.h"

namespace tvgrep {

namespace {

// Files handed to a worker at a time: big folders spread over the workers.
constexpr size_t kBatch = 16;

struct Pattern {
  std::string name;
  bool literal = false;
};

// Specs that share a folder: one walk serves them all.
struct Group {
  std::string dir;     // the folder as given (without a leading "./"); "" is here
  std::string prefix;  // "" or dir with a slash after it
  std::vector<Pattern> patterns;  // matched against the listing
  std::vector<std::string> named;  // plain names without subfolders: no listing needed
};

// A folder of a walk, by its path below the group's folder. Workers have file
// tables of their own, so a folder goes from worker to worker by name, not by fd.
struct Folder {
  const Group* group = nullptr;
  std::string below;   // "" for the group's folder, else "a/b"
  std::string prefix;  // what goes before an entry's name in the output
};
using FolderRef = std::shared_ptr<const Folder>;

struct FileEntry {
  std::string name;
  bool follow = false;  // named by a spec: a symlink is followed
};

struct Job {
  enum Kind { folder, files } kind = folder;
  FolderRef where;  // files: null for names given whole (relative to here)
  std::vector<FileEntry> entries;
};

struct Shared {
  const SearchRequest* request = nullptr;
  const text::Matcher* matcher = nullptr;
  bool stdoutIsFile = false;
  dev_t stdoutDev = 0;
  ino_t stdoutIno = 0;

  std::mutex mutex;
  std::condition_variable wake;
  std::vector<Job> stack;
  size_t pending = 0;  // jobs pushed and not yet finished

  void push(Job&& job) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stack.push_back(std::move(job));
      ++pending;
    }
    wake.notify_one();
  }

  bool pop(Job& job) {
    std::unique_lock<std::mutex> lock(mutex);
    wake.wait(lock, [&] { return !stack.empty() || pending == 0; });
    if (stack.empty()) return false;
    job = std::move(stack.back());
    stack.pop_back();
    return true;
  }

  void done() {
    bool last;
    {
      std::lock_guard<std::mutex> lock(mutex);
      last = --pending == 0;
    }
    if (last) wake.notify_all();
  }
};

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x + 32);
    if (y >= 'A' && y <= 'Z') y = char(y + 32);
    if (x != y) return false;
  }
  return true;
}

// The front end's own files, in whatever case a file system shows them.
bool isFrontEndFile(std::string_view name) {
  return equalsIgnoringCase(name, "$grep.lst") || equalsIgnoringCase(name, "$q.txt") ||
         equalsIgnoringCase(name, "$q.mac");
}

bool isVcsFolder(std::string_view name) {
  return name == ".git" || name == ".hg" || name == ".svn";
}

std::string errorText(int err) {
  char buf[256];
  // GNU strerror_r returns the text; the XSI one fills buf.
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
  return strerror_r(err, buf, sizeof buf);
#else
  if (strerror_r(err, buf, sizeof buf) != 0) return "error " + std::to_string(err);
  return buf;
#endif
}

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      reset();
      fd_ = o.fd_;
      o.fd_ = -1;
    }
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// Opens the folder `below` under `base` without following any symlink on the way
// (the walk never follows one). Long paths go a piece at a time.
int openBelow(int base, std::string_view below) {
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW;
  constexpr size_t kPiece = 2048;
  Fd hold;
  int at = base;
  while (below.size() > kPiece) {
    size_t cut = below.rfind('/', kPiece);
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
    struct open_how how{};
    how.flags = kFlags;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    long fd = ::syscall(SYS_openat2, at, path.c_str(), &how, sizeof how);
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return int(fd);
    noOpenat2.store(true, std::memory_order_relaxed);  // an older kernel or a filter
  }
#endif
  // Without openat2 only the last step is checked; the folders on the way were
  // folders when they were listed.
  return ::openat(at, path.c_str(), kFlags);
}

// Whether a short read of a regular file in this folder means its end. True of
// the local disk and memory file systems; /proc, /sys, FUSE or network file
// systems may return less before the end, so there we read on until a read gives 0.
bool shortReadsEnd(int dirFd) {
#ifdef __linux__
  struct statfs fs;
  if (::fstatfs(dirFd, &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53UL:      // ext2, ext3, ext4
    case 0x58465342UL:  // xfs
    case 0x9123683EUL:  // btrfs
    case 0x01021994UL:  // tmpfs
    case 0x794C7630UL:  // overlayfs
    case 0xF2F52010UL:  // f2fs
      return true;
    default:
      return false;
  }
#else
  (void)dirFd;
  return false;
#endif
}

class Worker {
 public:
  explicit Worker(Shared& shared)
      : shared_(shared), scanner_(*shared.matcher), listing_(64 * 1024) {}

  void run() {
#ifdef __linux__
    // A file table of our own: opening and closing in a shared table serialises
    // every worker on its lock. Folders pass between workers by name for this.
    ::unshare(CLONE_FILES);
#endif
    Job job;
    while (shared_.pop(job)) {
      if (job.kind == Job::folder) {
        folder(job.where);
      } else {
        searchFiles(job.where, job.entries);
      }
      job = Job{};
      shared_.done();
    }
    open_.reset();
    tops_.clear();
  }

  std::vector<std::string> matches;
  std::vector<std::string> problems;

 private:
  void problem(const std::string& name, int err) {
    problems.push_back("grep.com: " + (name.empty() ? std::string(".") : name) + ": " +
                       errorText(err));
  }

  static std::string folderName(const Folder& f) {
    if (f.prefix.empty()) return ".";
    if (f.prefix.size() > 1) return f.prefix.substr(0, f.prefix.size() - 1);
    return f.prefix;
  }

  // The fd of a folder, kept while this worker goes on with it. The pattern's own
  // folder may be a symlink: it is named directly.
  int openFolder(const FolderRef& where) {
    if (openFolder_ == where) {
      shortReadEnds_ = openShortReadEnds_;
      return open_.get();
    }
    const Group* g = where->group;
    auto it = tops_.find(g);
    if (it == tops_.end()) {
      int fd = ::openat(AT_FDCWD, g->dir.empty() ? "." : g->dir.c_str(),
                        O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
      if (fd < 0) return -1;
      it = tops_.emplace(g, Top{Fd(fd), shortReadsEnd(fd)}).first;
    }
    if (where->below.empty()) {
      shortReadEnds_ = it->second.shortReadEnds;
      return it->second.fd.get();
    }
    open_.reset();
    openFolder_.reset();
    int fd = openBelow(it->second.fd.get(), where->below);
    if (fd < 0) return -1;
    open_ = Fd(fd);
    openFolder_ = where;
    openShortReadEnds_ = shortReadEnds_ = shortReadsEnd(fd);
    return fd;
  }

  void folder(const FolderRef& where) {
    int fd = openFolder(where);
    if (fd < 0) {
      // A folder turned into a symlink after it was listed is not one to follow.
      if (!(errno == ELOOP && !where->below.empty())) problem(folderName(*where), errno);
      return;
    }
    const bool recursive = shared_.request->subdirectories;
    const bool top = where->below.empty();
    const Group& group = *where->group;

    std::vector<FileEntry> found;
    auto consider = [&](const char* cname, unsigned char type) {
      std::string_view name(cname);
      if (name == "." || name == "..") return;
      if (type == DT_UNKNOWN) {
        struct stat st;
        if (::fstatat(fd, cname, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG
             : S_ISLNK(st.st_mode) ? DT_LNK : DT_FIFO;
      }
      if (type == DT_DIR) {
        if (recursive && !isVcsFolder(name)) {
          auto child = std::make_shared<Folder>();
          child->group = &group;
          child->below = top ? std::string(name) : where->below + "/" + std::string(name);
          child->prefix = where->prefix + std::string(name) + "/";
          Job job;
          job.kind = Job::folder;
          job.where = std::move(child);
          shared_.push(std::move(job));
        }
        return;
      }
      if (type != DT_REG && type != DT_LNK) return;  // FIFOs, sockets, devices
      if (isFrontEndFile(name)) return;
      for (const Pattern& p : group.patterns) {
        if (p.literal ? p.name != name : !wildcardMatch(p.name, name)) continue;
        if (type == DT_REG) {
          found.push_back({std::string(name), false});
        } else if (top && p.literal) {
          // A symlink the pattern names itself is followed, to a regular file only.
          struct stat st;
          if (::fstatat(fd, cname, &st, 0) == 0 && S_ISREG(st.st_mode)) {
            found.push_back({std::string(name), true});
          }
        }
        return;
      }
    };

#if defined(__linux__) && defined(__GLIBC__)
    for (;;) {
      ssize_t got = ::getdents64(fd, listing_.data(), listing_.size());
      if (got == 0) break;
      if (got < 0) {
        if (errno == EINTR) continue;
        problem(folderName(*where), errno);
        break;
      }
      for (ssize_t off = 0; off < got;) {
        auto* entry = reinterpret_cast<struct dirent64*>(listing_.data() + off);
        consider(entry->d_name, entry->d_type);
        off += entry->d_reclen;
      }
    }
#else
    int copy = ::dup(fd);
    DIR* stream = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (stream == nullptr) {
      problem(folderName(*where), errno);
      if (copy >= 0) ::close(copy);
    } else {
      errno = 0;
      while (struct dirent* entry = ::readdir(stream)) consider(entry->d_name, entry->d_type);
      if (errno != 0) problem(folderName(*where), errno);
      ::closedir(stream);
    }
#endif

    // Hand out all batches but the first; this worker takes that one itself.
    for (size_t start = kBatch; start < found.size(); start += kBatch) {
      Job batch;
      batch.kind = Job::files;
      batch.where = where;
      size_t end = std::min(found.size(), start + kBatch);
      batch.entries.assign(std::make_move_iterator(found.begin() + ptrdiff_t(start)),
                           std::make_move_iterator(found.begin() + ptrdiff_t(end)));
      shared_.push(std::move(batch));
    }
    if (found.size() > kBatch) found.resize(kBatch);
    searchFiles(where, found);
  }

  void searchFiles(const FolderRef& where, const std::vector<FileEntry>& entries) {
    if (entries.empty()) return;
    int at = AT_FDCWD;
    shortReadEnds_ = false;  // names given whole may lie anywhere, /proc included
    if (where) {
      at = openFolder(where);
      if (at < 0) {
        if (!(errno == ELOOP && !where->below.empty())) problem(folderName(*where), errno);
        return;
      }
    }
    for (const FileEntry& e : entries) {
      int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (e.follow ? 0 : O_NOFOLLOW);
      int fd = ::openat(at, e.name.c_str(), flags);
      if (fd < 0) {
        // ELOOP: replaced by a symlink since the listing; ENOENT: gone since.
        if (errno != ELOOP && errno != ENOENT) problem(shownName(where, e), errno);
        continue;
      }
      Scanner::Result result = scanner_.scanFd(fd, shortReadEnds_);
      if (result == Scanner::Result::match && shared_.stdoutIsFile) {
        struct stat st;
        if (::fstat(fd, &st) == 0 && st.st_dev == shared_.stdoutDev &&
            st.st_ino == shared_.stdoutIno) {
          result = Scanner::Result::noMatch;  // our own output, appended to
        }
      }
      ::close(fd);
      if (result == Scanner::Result::match) {
        std::string name = shownName(where, e);
        if (name.find('\n') == std::string::npos) {
          matches.push_back(std::move(name));
        } else {
          // A line feed would end the list line early and let the rest of the name
          // pass for a line of its own: such a name cannot be listed safely.
          std::string shown;
          for (char c : name) shown += c == '\n' ? std::string("\\n") : std::string(1, c);
          problems.push_back("grep.com: " + shown + ": a line break in the name; not listed");
        }
      } else if (result == Scanner::Result::readError) {
        problem(shownName(where, e), scanner_.error());
      }
    }
  }

  static std::string shownName(const FolderRef& where, const FileEntry& e) {
    return where ? where->prefix + e.name : e.name;
  }

  Shared& shared_;
  Scanner scanner_;
  std::vector<char> listing_;
  struct Top {
    Fd fd;
    bool shortReadEnds;
  };
  std::map<const Group*, Top> tops_;  // each group's folder, opened once per worker
  FolderRef openFolder_;              // the folder open_ holds
  Fd open_;
  bool openShortReadEnds_ = false;
  bool shortReadEnds_ = false;  // for the folder searchFiles works in
};

// "./src/*.c" and "src/*.c" name the same files the same way.
std::string_view withoutDotSlash(std::string_view path) {
  while (path.size() >= 2 && path[0] == '.' && path[1] == '/') {
    path.remove_prefix(2);
    while (!path.empty() && path[0] == '/') path.remove_prefix(1);
  }
  if (path == ".") return {};
  return path;
}

std::vector<Group> groupSpecs(const std::vector<std::string>& specs, bool subdirectories) {
  std::vector<Group> groups;
  for (const std::string& given : specs) {
    // A plain name that is a folder means the files in it, as "src/" does.
    struct stat st;
    std::string spec = given;
    if (!hasWildcard(spec) && spec.back() != '/' && ::stat(spec.c_str(), &st) == 0 &&
        S_ISDIR(st.st_mode)) {
      spec += '/';
    }
    std::string_view s = spec;
    std::string_view dir, name = s;
    size_t slash = s.rfind('/');
    if (slash != std::string_view::npos) {
      dir = s.substr(0, slash + 1);
      name = s.substr(slash + 1);
      // Keep "/" itself; drop the slash after any other folder.
      if (dir.size() > 1) dir.remove_suffix(1);
    }
    dir = withoutDotSlash(dir);
    if (name.empty()) name = "*";  // "src/": everything in src
    auto it = std::find_if(groups.begin(), groups.end(),
                           [&](const Group& g) { return g.dir == dir; });
    if (it == groups.end()) {
      Group g;
      g.dir.assign(dir);
      g.prefix = g.dir.empty() ? "" : g.dir.back() == '/' ? g.dir : g.dir + "/";
      groups.push_back(std::move(g));
      it = groups.end() - 1;
    }
    Pattern p{std::string(name), !hasWildcard(name)};
    if (p.literal && !subdirectories) {
      // Without subfolders a plain name is one file: looked at, not listed.
      if (std::find(it->named.begin(), it->named.end(), p.name) == it->named.end()) {
        it->named.push_back(p.name);
      }
      continue;
    }
    bool known = std::any_of(it->patterns.begin(), it->patterns.end(),
                             [&](const Pattern& q) { return q.name == p.name; });
    if (!known) it->patterns.push_back(std::move(p));
  }
  return groups;
}

}  // namespace

SearchOutcome runSearch(const SearchRequest& request) {
  Shared shared;
  shared.request = &request;
  const text::Matcher matcher(request.text, {request.ignoreCase, request.wholeWord});
  shared.matcher = &matcher;
  struct stat out;
  if (::fstat(STDOUT_FILENO, &out) == 0 && S_ISREG(out.st_mode)) {
    shared.stdoutIsFile = true;
    shared.stdoutDev = out.st_dev;
    shared.stdoutIno = out.st_ino;
  }

  SearchOutcome outcome;
  const std::vector<Group> groups = groupSpecs(request.specs, request.subdirectories);
  for (const Group& g : groups) {
    std::vector<FileEntry> named;
    for (const std::string& name : g.named) {
      if (isFrontEndFile(name)) continue;
      std::string path = g.prefix + name;
      struct stat st;
      if (::stat(path.c_str(), &st) != 0) {
        outcome.problems.push_back("grep.com: " + path + ": " + errorText(errno));
      } else if (S_ISREG(st.st_mode)) {
        named.push_back({path, true});
      }
    }
    if (!named.empty()) {
      Job job;
      job.kind = Job::files;
      job.entries = std::move(named);
      shared.push(std::move(job));
    }
    if (!g.patterns.empty()) {
      auto top = std::make_shared<Folder>();
      top->group = &g;
      top->prefix = g.prefix;
      Job job;
      job.kind = Job::folder;
      job.where = std::move(top);
      shared.push(std::move(job));
    }
  }

  unsigned count = request.threads == 0 ? 1 : request.threads;
  std::vector<std::unique_ptr<Worker>> workers;
  for (unsigned i = 0; i < count; ++i) workers.push_back(std::make_unique<Worker>(shared));
  std::vector<std::thread> threads;
  try {
    for (unsigned i = 1; i < count; ++i) {
      threads.emplace_back([w = workers[i].get()] { w->run(); });
    }
  } catch (const std::system_error&) {
    // Fewer threads than asked for: the ones there are do all the work.
  }
  workers[0]->run();
  for (std::thread& t : threads) t.join();

  for (auto& w : workers) {
    outcome.matches.insert(outcome.matches.end(), std::make_move_iterator(w->matches.begin()),
                           std::make_move_iterator(w->matches.end()));
    outcome.problems.insert(outcome.problems.end(), std::make_move_iterator(w->problems.begin()),
                            std::make_move_iterator(w->problems.end()));
  }
  std::sort(outcome.matches.begin(), outcome.matches.end());
  outcome.matches.erase(std::unique(outcome.matches.begin(), outcome.matches.end()),
                        outcome.matches.end());
  std::sort(outcome.problems.begin(), outcome.problems.end());
  outcome.problems.erase(std::unique(outcome.problems.begin(), outcome.problems.end()),
                         outcome.problems.end());
  return outcome;
}

}  // namespace tvgrep
