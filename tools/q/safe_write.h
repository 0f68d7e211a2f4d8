// Reading a file for a replace walk and writing it back without losing it
// or anything it had (owner, group, mode, ACLs, extended attributes, links,
// holes). Two ways, each leaving after a crash at any step the old content,
// the new content, or the old content in a copy whose path the next run
// prints:
//   - a new copy beside the file, given everything the file has, synced and
//     renamed over it;
//   - where a new copy cannot be the same file (more than one name, not our
//     own file, a folder we cannot write, attributes the new copy would not
//     take): in place, after a complete synced copy of the old content,
//     which goes once the new content is synced.
// Each copy is named in a record (posix/write_record.h) before it is made.
#pragma once

#include <sys/stat.h>

#include <string>

namespace q {

struct Snapshot {
    std::string name;    // as given
    std::string target;  // what is written, absolute: the name, or where its symbolic links lead
    std::string data;
    struct stat st {};
};

enum class ReadResult { Read, Missing, NotRegular, ReadOnly, TooLarge, Failed };

// What a replace walk takes on in memory.
constexpr size_t largestWalked = size_t{1} << 30;

// Reads `name` (following symbolic links) for a walk that may write it.
ReadResult readSnapshot(const std::string& name, Snapshot& snapshot, std::string& error);

enum class WriteResult { Written, ChangedOnDisk, Failed };

// Replaces the file's content with `content` unless anything about it
// (content, size, times, mode, owner, group, links) changed since
// `snapshot` was taken.
WriteResult writeSnapshot(const Snapshot& snapshot, const std::string& content, std::string& error);

// A regular file that we may open (no FIFO or device, so no editor blocks on
// it or creates it): true, or false with a one-line reason.
bool isEditableFile(const std::string& name, std::string& error);

}  // namespace q
