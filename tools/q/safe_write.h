// Reading a file for a replace walk and writing it back without losing it:
// the new content goes to a temporary file beside it, is synced and renamed
// over it; a file with more than one name is rewritten in place instead, so
// every name still shows the new content.
#pragma once

#include <sys/stat.h>

#include <string>

namespace q {

struct Snapshot {
    std::string name;    // as given
    std::string target;  // what is written: the name, or where its symbolic links lead
    std::string data;
    struct stat st {};
};

enum class ReadResult { Read, Missing, NotRegular, ReadOnly, Failed };

// Reads `name` (following symbolic links) for a walk that may write it.
ReadResult readSnapshot(const std::string& name, Snapshot& snapshot, std::string& error);

enum class WriteResult { Written, ChangedOnDisk, Failed };

// Replaces the file's content with `content` unless it changed since
// `snapshot` was taken. Mode, owner and group are kept where permitted.
WriteResult writeSnapshot(const Snapshot& snapshot, const std::string& content, std::string& error);

// A regular file that we may open (no FIFO or device, so no editor blocks on
// it or creates it): true, or false with a one-line reason.
bool isEditableFile(const std::string& name, std::string& error);

}  // namespace q
