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
//
// On Windows (safe_write_windows.cpp) the new copy is made new beside the
// file, flushed and put in its place by ReplaceFileW, which keeps the
// file's attributes, ACLs and alternate streams; a file with more than one
// name, a folder we cannot write or a ReplaceFileW that refuses takes the
// in-place way.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

namespace q {

struct Snapshot {
    std::string name;    // as given
    std::string target;  // what is written, absolute: the name, or where its symbolic links lead
    std::string data;
#ifdef _WIN32
    // What tells the file from another and its changes: identity, links,
    // attributes, size and times, as GetFileInformationByHandle gives them.
    struct Stamp {
        uint64_t volume = 0, index = 0, size = 0, created = 0, written = 0, changed = 0;
        uint32_t links = 0, attributes = 0;
        bool operator==(const Stamp&) const = default;
    } st;
#else
    struct stat st {};
#endif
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

// Whether `name` is a regular file that we may open (no FIFO or device, so
// no editor blocks on it or creates it): Read, or Missing, NotRegular or
// Failed with a one-line reason.
ReadResult checkEditable(const std::string& name, std::string& error);

}  // namespace q
