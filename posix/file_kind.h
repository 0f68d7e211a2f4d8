// What a name is now: one definition for the POSIX file services and the
// PC's file services that hand it on.
#pragma once

#include <cstdint>

namespace posix {

// A symbolic link at the name itself is not followed, except to tell
// whether it leads to a regular file.
enum class FileKind : uint8_t { none, regular, linkToRegular, other };

}  // namespace posix
