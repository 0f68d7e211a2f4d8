// Searching the files of the walk on Windows: each opened read-only and shared
// with every other opener (a file the user has open in an editor is still
// searched), read with ReadFile through the scanner, never grep.com's own
// output counted as a match.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "tools/grep/search.h"

namespace grep {

// An error number of grep.com's own (bit 29: not one of the system's), for a
// name Windows turns into something else: a device (CON, nul.txt), or a name
// it cuts (a trailing dot or blank) or cannot hold (a colon, a control
// character). Such a file is not searched: a list that names it would send the
// editor to the device, or to another file.
constexpr int unopenableName = 0x20000001;

// Whether a listed entry is a link: a reparse point whose tag is a name
// surrogate (junctions, mount points, symbolic links), or a tag of 0, as wine
// gives for a Unix symlink. Other reparse points (a cloud file's placeholder,
// a deduplicated file) are files and folders like any other.
bool isLink(DWORD attributes, DWORD tag);

// Whether Windows opens a file of this name (the last part of a path) as that file.
bool openableName(std::wstring_view name);

// Standard output and error, where they are files on a disk: known by their
// volume and file index, not by their names.
struct OwnOutput {
    struct Id {
        bool isFile = false;
        DWORD volume = 0;
        uint64_t index = 0;
    };
    Id output, error;
    static OwnOutput ofStdio();
    bool any() const { return output.isFile || error.isFile; }
    bool isOwn(HANDLE file) const;
};

class FileSearcher {
public:
    enum class Result { match, noMatch, gone, error };
    struct Outcome {
        Result result;
        int error;  // GetLastError's, for Result::error
    };

    FileSearcher(const text::Matcher& matcher, OwnOutput output) : scanner_(matcher), output_(output) {}
    bool ready() const { return scanner_.ready(); }

    // follow: the pattern named it, or it is a reparse point that is no link (a
    // cloud file's placeholder): opened as Windows resolves it. Otherwise a link
    // put in its place since the listing is opened itself, never its target.
    Outcome search(const std::wstring& path, bool follow, Source source);

private:
    Scanner scanner_;
    OwnOutput output_;
};

}  // namespace grep
