// Searching one file of the walk: open it without following a symlink it was
// not named by, read it through the scanner, and never count grep.com's own
// output file as a match.
#pragma once
#include <sys/types.h>

#include "tools/grep/search.h"

namespace tvgrep {

// Standard output, when it is a regular file (appended to while we search).
struct OwnOutput {
    bool isFile = false;
    dev_t dev = 0;
    ino_t ino = 0;
    static OwnOutput ofStdout();
};

class FileSearcher {
public:
    enum class Result { match, noMatch, gone, error };

    FileSearcher(const text::Matcher& matcher, OwnOutput output) : scanner_(matcher), output_(output) {}
    bool ready() const { return scanner_.ready(); }

    // `name` in the folder `dirFd` (or AT_FDCWD). With `follow`, a symlink is
    // followed (the pattern named it). shortReadEnds: see Scanner::scan. On error,
    // error() is the errno.
    Result search(int dirFd, const char* name, bool follow, bool shortReadEnds);
    int error() const { return error_; }

private:
    Scanner scanner_;
    OwnOutput output_;
    int error_ = 0;
};

}  // namespace tvgrep
