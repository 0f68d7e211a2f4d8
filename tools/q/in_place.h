// The rewrite of a file in place, the same on every system: a complete
// copy of the old content (named in a record before it is made, flushed),
// the file checked again, room for the growth, the record marked, the new
// content written and flushed, then the copy and its record go. Should the
// rewrite fail, the old bytes go back; should that fail too, the copy and
// its record stay for the user. The system's side is the file, open for
// writing, and its copy: a class (no virtual calls, which the sanitizers'
// checks would add system calls to) with these members:
//
//   bool unchangedSinceRead();   the open file is still the one the walk
//                                read, to the last byte
//   bool createCopy(std::string& name, const std::string& folder, posix::WriteRecord& record);
//                                a new file of ours under `name` in
//                                `folder`, named in `record` before it
//                                exists (another name where that is taken)
//   bool fillCopy(const std::string& data);  the copy gets `data`, flushed,
//                                and is closed
//   void closeCopy();            the copy closed, if it is still open
//   bool reserve(size_t size);   room for the file to grow to `size`; false
//                                only where it cannot be had
//   bool rewrite(const std::string& content, bool keepHoles);  the file holds
//                                `content` and no more, flushed; what was a
//                                hole and stays zero may stay one
//   std::string failure();       why the last of these failed
#pragma once

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "posix/files.h"
#include "posix/write_record.h"
#include "safe_write.h"
#include "temp_files.h"

namespace q {

// The copy goes beside the file when `besideAllowed`, else (or where that
// fails) in the state folder.
template <class InPlaceFile>
WriteResult rewriteInPlace(const Snapshot& s, const std::string& content, bool besideAllowed,
                           InPlaceFile& file, std::string& error) {
    std::vector<std::string> places;
    if (besideAllowed) places.push_back(posix::folderOf(s.target));
    std::string why;
    std::string state = posix::stateFolder(why);
    if (!state.empty()) places.push_back(state);
    posix::WriteRecord record;
    std::string copy, place;
    bool made = false;
    for (const std::string& p : places) {
        copy = posix::besideName(p);
        if (copy.empty()) break;
        if (!record.begin(posix::WriteRecord::Copy::copying, copy, s.target, why)) break;
        if (file.createCopy(copy, p, record)) {
            place = p;
            made = true;
            break;
        }
        why = copy + ": " + file.failure();
        record.end();
    }
    if (!made) {
        error = s.name + ": no safe copy of the old content could be made (" + why + ")";
        return WriteResult::Failed;
    }
    auto dropCopy = [&] {
        file.closeCopy();
        removeTempFile(copy);
        posix::syncFolder(place);
        record.end();
    };
    bool filled = file.fillCopy(s.data);
    if (!filled || !posix::syncFolder(place)) {
        error = copy + ": " + (filled ? std::string(std::strerror(errno)) : file.failure());
        dropCopy();
        return WriteResult::Failed;
    }
    if (!file.unchangedSinceRead()) {
        dropCopy();
        return WriteResult::ChangedOnDisk;
    }
    // Room for the growth is taken first, so a full disk stops us before
    // anything is overwritten.
    if (content.size() > s.data.size() && !file.reserve(content.size())) {
        error = s.name + ": " + file.failure();
        dropCopy();
        return WriteResult::Failed;
    }
    if (!record.mark(posix::WriteRecord::Copy::oldContent, why)) {
        error = s.name + ": " + why;
        dropCopy();
        return WriteResult::Failed;
    }
    // From here the copy may be the only old content: no way out of the
    // program removes it any more.
    forgetTempFile(copy);
    if (!file.rewrite(content, true)) {
        std::string failed = file.failure();
        // The old bytes back where they were, every block of them (new
        // bytes may have landed where the holes were); should that fail
        // too, the copy stays, and its record, for the user.
        if (file.rewrite(s.data, false)) {
            dropCopy();
            error = s.name + ": " + failed;
        } else {
            record.leave();
            error = s.name + ": " + failed + "; its old content is kept in " + copy;
        }
        return WriteResult::Failed;
    }
    dropCopy();
    return WriteResult::Written;
}

}  // namespace q
