// The byte services' own table of open handles, shared by every system's
// opening of files.
#pragma once

namespace posix {

// Makes `fd` (a descriptor just opened, or -1) a handle of the byte
// services: -1 stays a failure.
int trackHandle(int fd);

}  // namespace posix
