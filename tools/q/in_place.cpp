#include "in_place.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "posix/files.h"
#include "temp_files.h"

namespace q {

using posix::WriteRecord;

WriteResult rewriteInPlace(const Snapshot& s, const std::string& content, bool besideAllowed,
                           InPlaceFile& file, std::string& error) {
    std::vector<std::string> places;
    if (besideAllowed) places.push_back(posix::folderOf(s.target));
    std::string why;
    std::string state = posix::stateFolder(why);
    if (!state.empty()) places.push_back(state);
    WriteRecord record;
    std::string copy, place;
    bool made = false;
    for (const std::string& p : places) {
        copy = posix::besideName(p);
        if (copy.empty()) break;
        if (!record.begin(WriteRecord::Copy::copying, copy, s.target, why)) break;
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
    if (!record.mark(WriteRecord::Copy::oldContent, why)) {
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
