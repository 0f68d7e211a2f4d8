#include "tools/grep/jobs.h"

#include <algorithm>

#include "text/cp437.h"

namespace grep {

namespace {

// What ends a folder's name in a spec. Windows takes either slash; the walk
// itself always puts '/' between the folders it goes down into, as on POSIX,
// so that both list a tree alike.
#ifdef _WIN32
constexpr std::string_view separators = "/\\";
#else
constexpr std::string_view separators = "/";
#endif

bool isSeparator(char c) { return separators.find(c) != std::string_view::npos; }

// Where a file pattern's folder part ends: after its last separator; on Windows, with
// none, after a drive's colon ("D:*.c" is in D:'s current folder).
size_t folderEnd(std::string_view spec) {
    const size_t slash = spec.find_last_of(separators);
    if (slash != std::string_view::npos) return slash + 1;
#ifdef _WIN32
    if (spec.size() >= 2 && spec[1] == ':') return 2;
#endif
    return 0;
}

// The folder part ends so that a name can follow it as it is: "src/", or on
// Windows a drive alone ("D:", its current folder).
bool endsFolder(const std::string& dir) {
#ifdef _WIN32
    if (dir.size() == 2 && dir[1] == ':') return true;
#endif
    return isSeparator(dir.back());
}

// "./src/*.c" and "src/*.c" name the same files the same way.
std::string_view withoutDotSlash(std::string_view path) {
    while (path.size() >= 2 && path[0] == '.' && isSeparator(path[1])) {
        path.remove_prefix(2);
        while (!path.empty() && isSeparator(path[0])) path.remove_prefix(1);
    }
    if (path == ".") return {};
    return path;
}

}  // namespace

void* workerMain(void* pool) {
    work(*static_cast<Pool*>(pool), true);
    return nullptr;
}

std::vector<Group> groupSpecs(const std::vector<std::string>& specs, bool subdirectories) {
    std::vector<Group> groups;
    for (const std::string& given : specs) {
        // A plain name that is a folder means the files in it, as "src/" does.
        std::string spec = given;
        if (!hasWildcard(spec) && folderEnd(spec) < spec.size() && isFolderPath(spec)) spec += '/';
        std::string_view s = spec;
        const size_t end = folderEnd(s);
        std::string_view dir = s.substr(0, end), name = s.substr(end);
        // Keep "/" itself (and a drive's "C:/"); drop the slash after any other folder.
        if (dir.size() > 1 && isSeparator(dir.back()) && !(dir.size() == 3 && dir[1] == ':'))
            dir.remove_suffix(1);
        dir = withoutDotSlash(dir);
        std::string utf8Dir;
        if (!dir.empty() && !pathExists(std::string(dir))) {
            // Typed in CP437, the folder may exist under its UTF-8 name.
            utf8Dir = text::cp437ToUtf8(dir);
            if (utf8Dir != dir && pathExists(utf8Dir)) dir = utf8Dir;
        }
        if (name.empty()) name = "*";  // "src/": everything in src
        auto it = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.dir == dir; });
        if (it == groups.end()) {
            Group g;
            g.dir.assign(dir);
            g.prefix = g.dir.empty() ? "" : endsFolder(g.dir) ? g.dir : g.dir + "/";
            groups.push_back(std::move(g));
            it = groups.end() - 1;
        }
        NamePattern p{std::string(name)};
        if (p.literal() && !subdirectories) {
            // Without subfolders a plain name is one file: looked at, not listed.
            if (std::find(it->named.begin(), it->named.end(), p.raw()) == it->named.end()) {
                it->named.push_back(p.raw());
            }
            continue;
        }
        bool known = std::any_of(it->patterns.begin(), it->patterns.end(),
                                 [&](const NamePattern& q) { return q.raw() == p.raw(); });
        if (!known) it->patterns.push_back(std::move(p));
    }
    return groups;
}

SearchOutcome runSearch(const SearchRequest& request) {
    const text::Matcher matcher(request.text, {request.ignoreCase, request.wholeWord});
    Progress progress(request.progressPath.empty() ? nullptr : request.progressPath.c_str());
    // A big file's search takes threads of the count asked for.
    setMappedHelpers(request.threads > 1 ? std::min(request.threads - 1, 7U) : 0);
    Pool pool(matcher, request, progress);

    SearchOutcome outcome;
    Listing early;
    const std::vector<Group> groups = groupSpecs(request.specs, request.subdirectories);
    pool.enterFirst();
    for (const Group& g : groups) {
        std::vector<FileEntry> named[3];  // by Source
        for (const std::string& name : g.named) {
            std::string path = g.prefix + name;
            bool regular = false;
            Source source = Source::other;
            int err = lookNamed(path, regular, source);
            if (isNotFound(err)) {
                // Typed in CP437, the name may exist in UTF-8.
                std::string utf8 = text::cp437ToUtf8(path);
                if (utf8 != path && lookNamed(utf8, regular, source) == 0) {
                    path = std::move(utf8);
                    err = 0;
                }
            }
            if (err != 0) {
                early.problem(path, err);
            } else if (regular) {
                named[int(source)].push_back({.name = path, .follow = true});
            }
        }
        for (int source = 0; source < 3; ++source) {
            if (named[source].empty()) continue;
            Job job;
            job.kind = Job::files;
            job.entries = std::move(named[source]);
            job.source = Source(source);
            pool.push(std::move(job));
        }
        if (!g.patterns.empty()) {
            auto top = std::make_shared<Folder>();
            top->group = &g;
            top->prefix = g.prefix;
            Job job;
            job.kind = Job::folder;
            job.where = std::move(top);
            pool.push(std::move(job));
        }
    }

    work(pool, false);
    outcome.outOfMemory = !pool.finish();
    progress.finish();
    Listing& all = pool.listing();
    all.take(std::move(early));
    all.finish();
    outcome.matches = std::move(all.matches);
    outcome.problems = std::move(all.problems);
    return outcome;
}

}  // namespace grep
