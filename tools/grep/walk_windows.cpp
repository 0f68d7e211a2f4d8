// The walk on Windows: folders listed with FindFirstFileExW (the basic
// information alone, fetched in large blocks), files opened by their full
// path. Paths go to the system as "\\?\" paths made once per group from its
// folder: no length limit, and the system changes no name on the way.
// Links (isLink) are not followed below the file pattern's own folder. Names match
// the patterns whatever their case, as Windows itself matches names.
#include <windows.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "text/chars.h"
#include "text/utf8.h"
#include "tools/grep/jobs.h"
#include "windows/wide.h"

namespace grep {

namespace {

using windows::narrow;
using windows::widen;

// A folder or file as a "\\?\" path, without a backslash at its end.
std::wstring longPath(const std::string& dir) {
    const std::wstring given = widen(dir.empty() ? std::string(".") : dir);
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetFullPathNameW(given.c_str(), DWORD(full.size()), full.data(), nullptr);
        if (n == 0) return given;  // the listing then says what is wrong with it
        if (n < full.size()) {
            full.resize(n);
            break;
        }
        full.resize(n);
    }
    while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
    if (full.rfind(L"\\\\?\\", 0) == 0) return full;
    if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// What reads on the group's drive may be trusted to do: a short read ends a
// file on a local disk.
Source driveSource(const std::wstring& path) {
    std::wstring volume(path.size() + 2, L'\0');
    if (!GetVolumePathNameW(path.c_str(), volume.data(), DWORD(volume.size()))) return Source::other;
    const UINT type = GetDriveTypeW(volume.c_str());
    return type == DRIVE_FIXED || type == DRIVE_RAMDISK ? Source::local : Source::other;
}

// What a path is, links followed: 0 and its attributes, or the error.
DWORD followedAttributes(const std::wstring& path, DWORD& attributes) {
    HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return GetLastError();
    BY_HANDLE_FILE_INFORMATION info;
    DWORD err = 0;
    if (GetFileType(h) != FILE_TYPE_DISK) {
        attributes = FILE_ATTRIBUTE_DEVICE;
    } else if (GetFileInformationByHandle(h, &info)) {
        attributes = info.dwFileAttributes;
    } else {
        err = GetLastError();
    }
    CloseHandle(h);
    return err;
}

// A name as Windows compares names, whatever the case: each character simply
// folded, any byte that is no UTF-8 kept.
std::string folded(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size();) {
        const text::Decoded d = text::decodeUtf8(name, i);
        if (d.length == 0 || !text::appendUtf8(out, text::simpleFold(d.codePoint))) {
            out += name[i];
            i += d.length == 0 ? 1 : d.length;
        } else {
            i += d.length;
        }
    }
    return out;
}

// A group's patterns, folded once: matched against the folded names listed.
struct FoldedPatterns {
    std::vector<std::string> raw, utf8;  // utf8[i] empty: as raw[i]
    explicit FoldedPatterns(const std::vector<NamePattern>& patterns) {
        for (const NamePattern& p : patterns) {
            raw.push_back(folded(p.raw()));
            utf8.push_back(p.utf8().empty() ? std::string() : folded(p.utf8()));
        }
    }
    bool matches(size_t i, std::string_view name) const {
        return wildcardMatch(raw[i], name) || (!utf8[i].empty() && wildcardMatch(utf8[i], name));
    }
};

// The last part of a path as given: after either slash, or after a drive's
// colon ("D:a.c").
std::wstring lastPart(const std::wstring& path) {
    const size_t cut = path.find_last_of(L"/\\");
    if (cut != std::wstring::npos) return path.substr(cut + 1);
    return path.size() >= 2 && path[1] == L':' ? path.substr(2) : path;
}

class Worker {
public:
    explicit Worker(Pool& pool) : pool_(pool), searcher_(pool.matcher(), pool.output()) {}
    bool ready() const { return searcher_.ready(); }

    Listing found;

private:
    friend bool runWorker<Worker>(Pool& pool);

    const FoldedPatterns& patterns(const Group* g) {
        auto it = patterns_.find(g);
        if (it == patterns_.end()) it = patterns_.emplace(g, FoldedPatterns(g->patterns)).first;
        return it->second;
    }

    const std::wstring& root(const Group* g) {
        auto it = roots_.find(g);
        if (it == roots_.end()) it = roots_.emplace(g, longPath(g->dir)).first;
        return it->second;
    }

    std::wstring folderPath(const Folder& where) {
        std::wstring path = root(where.group);
        if (!where.below.empty()) {
            std::wstring below = widen(where.below);
            for (wchar_t& c : below) c = c == L'/' ? L'\\' : c;
            path += L'\\';
            path += below;
        }
        return path;
    }

    // Lists a folder: subfolders become jobs, matching files go out in batches as
    // the listing fills them; this worker keeps the first batch for itself.
    void folder(const FolderRef& where) {
        const std::wstring dir = folderPath(*where);
        FolderFs fs = where->parentFs;
        if (!where->hasParent) fs.source = driveSource(dir);
        const bool recursive = pool_.request().subdirectories;
        const bool top = where->below.empty();
        const Group& group = *where->group;
        const FoldedPatterns& names = patterns(&group);

        std::vector<FileEntry> mine, batch;
        auto add = [&](std::string&& name, bool follow) {
            if (mine.size() < batchSize) {
                mine.push_back({.name = std::move(name), .follow = follow});
                return;
            }
            batch.push_back({.name = std::move(name), .follow = follow});
            if (batch.size() == batchSize) handOn(pool_, where, batch, fs.source);
        };
        auto consider = [&](const WIN32_FIND_DATAW& entry) {
            const std::wstring_view wname(entry.cFileName);
            if (wname == L"." || wname == L"..") return;
            std::string name = narrow(wname);
            const DWORD attributes = entry.dwFileAttributes;
            const bool link = isLink(attributes, entry.dwReserved0);
            if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                if (!recursive || link || isVcsFolder(name)) return;
                if (!openableName(wname)) {
                    // Its files could not be opened by the names listed.
                    found.problem(where->prefix + name, unopenableName);
                    return;
                }
                pushFolder(pool_, *where, name, fs);
                return;
            }
            if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return;
            const std::string key = folded(name);
            for (size_t i = 0; i < group.patterns.size(); ++i) {
                if (!names.matches(i, key)) continue;
                const NamePattern& p = group.patterns[i];
                if (!openableName(wname)) {
                    found.problem(where->prefix + name, unopenableName);
                } else if (!link) {
                    // A reparse point that is no link is opened as the system resolves it.
                    add(std::move(name), (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0);
                } else if (top && p.literal()) {
                    // A link the pattern names itself is followed, to a regular file only.
                    DWORD target = 0;
                    if (followedAttributes(dir + L'\\' + wname.data(), target) == 0 &&
                        (target & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0) {
                        add(std::move(name), true);
                    }
                }
                return;
            }
        };

        WIN32_FIND_DATAW entry;
        HANDLE h = FindFirstFileExW((dir + L"\\*").c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                                    nullptr, FIND_FIRST_EX_LARGE_FETCH);
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD err = GetLastError();
            // A folder turned into something else since it was listed: no word of it.
            // An empty drive has not even "." to list.
            if (err != ERROR_FILE_NOT_FOUND && !(top == false && err == ERROR_PATH_NOT_FOUND))
                found.problem(folderName(*where), int(err));
        } else {
            try {
                do consider(entry);
                while (FindNextFileW(h, &entry));
            } catch (...) {
                FindClose(h);
                throw;
            }
            const DWORD err = GetLastError();
            if (err != ERROR_NO_MORE_FILES) found.problem(folderName(*where), int(err));
            FindClose(h);
        }
        if (!batch.empty()) handOn(pool_, where, batch, fs.source);
        searchFiles(where, mine, fs.source);
    }

    void searchFiles(const FolderRef& where, const std::vector<FileEntry>& entries, Source source) {
        if (entries.empty()) return;
        const std::wstring dir = where ? folderPath(*where) + L'\\' : std::wstring();
        uint64_t searched = 0;
        for (const FileEntry& e : entries) {
            const std::wstring path = where ? dir + widen(e.name) : longPath(e.name);
            const FileSearcher::Outcome o = searcher_.search(path, e.follow, source);
            if (o.result == FileSearcher::Result::match) {
                found.match(where ? std::string_view(where->prefix) : std::string_view(), e.name);
            } else if (o.result == FileSearcher::Result::error) {
                found.problem(shownName(where, e), o.error);
            }
            if (o.result == FileSearcher::Result::match || o.result == FileSearcher::Result::noMatch)
                ++searched;
        }
        pool_.progress().add(searched);
    }

    Pool& pool_;
    FileSearcher searcher_;
    std::map<const Group*, std::wstring> roots_;  // each group's folder as a "\\?\" path
    std::map<const Group*, FoldedPatterns> patterns_;
};

}  // namespace

bool work(Pool& pool, bool) { return runWorker<Worker>(pool); }

bool isFolderPath(const std::string& path) {
    DWORD attributes = 0;
    return followedAttributes(widen(path), attributes) == 0 && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool pathExists(const std::string& path) {
    return GetFileAttributesW(widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

int lookNamed(const std::string& path, bool& regular, Source& source) {
    const std::wstring wpath = widen(path);
    if (!openableName(lastPart(wpath))) return unopenableName;
    DWORD attributes = 0;
    if (const DWORD err = followedAttributes(wpath, attributes)) return int(err);
    regular = (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
    if (regular) source = driveSource(longPath(path));
    return 0;
}

bool isNotFound(int err) {
    return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND || err == ERROR_INVALID_NAME;
}

}  // namespace grep
