// The bytes of a write record (write_record.h), the same on every system:
// "<kind>\0<pid>\0<start>\0<copy>\0<target>\0"; paths hold any byte but zero.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace posix::record {

// Records are named so in the state folder.
inline constexpr const char* prefix = "write-";
// No record is longer: three paths of the longest a system allows and the rest.
inline constexpr size_t largest = 3 * 4096 + 64;

struct Fields {
    char kind = 0;
    pid_t pid = 0;
    unsigned long long start = 0;  // the process's start time (processStartTime)
    std::string copy, target;
};

std::string format(const Fields& fields);
// False for anything but five fields with a one-byte kind, a pid and a copy and
// target that are not empty (the caller checks the copy is a full path).
bool parse(const std::string& data, Fields& fields);

// What the user is told of a copy that holds the only old content of a file.
std::string stoppedWrite(const Fields& fields);

}  // namespace posix::record
