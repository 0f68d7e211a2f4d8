// The rewrite of a file in place, the same on every system: a complete
// copy of the old content (named in a record before it is made, flushed),
// the file checked again, room for the growth, the record marked, the new
// content written and flushed, then the copy and its record go. Should the
// rewrite fail, the old bytes go back; should that fail too, the copy and
// its record stay for the user. The system's side is the file, open for
// writing, and its copy.
#pragma once

#include <string>

#include "posix/write_record.h"
#include "safe_write.h"

namespace q {

class InPlaceFile {
public:
    virtual ~InPlaceFile() = default;
    // The open file is still the one the walk read, to the last byte.
    virtual bool unchangedSinceRead() = 0;
    // A new file of ours under `name` in `folder`, named in `record` before
    // it exists (another name where that one is taken).
    virtual bool createCopy(std::string& name, const std::string& folder, posix::WriteRecord& record) = 0;
    // The copy gets `data`, flushed, and is closed.
    virtual bool fillCopy(const std::string& data) = 0;
    // The copy closed, if it is still open.
    virtual void closeCopy() = 0;
    // Room for the file to grow to `size`; false only where it cannot be had.
    virtual bool reserve(size_t size) = 0;
    // The file holds `content` and no more, flushed; `keepHoles`: what was
    // a hole and stays zero may stay one.
    virtual bool rewrite(const std::string& content, bool keepHoles) = 0;
    // Why the last of these failed.
    virtual std::string failure() = 0;
};

// The copy goes beside the file when `besideAllowed`, else (or where that
// fails) in the state folder.
WriteResult rewriteInPlace(const Snapshot& s, const std::string& content, bool besideAllowed,
                           InPlaceFile& file, std::string& error);

}  // namespace q
