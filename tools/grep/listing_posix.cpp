// The list's system side on POSIX: errno texts, and writes to a descriptor.
#include <cstring>
#include <string>

#include "posix/files.h"
#include "tools/grep/listing.h"

namespace grep {

std::string errorText(int err) {
    char buf[256];
    // GNU strerror_r returns the text; the XSI one fills buf.
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
    return strerror_r(err, buf, sizeof buf);
#else
    if (strerror_r(err, buf, sizeof buf) != 0) return "error " + std::to_string(err);
    return buf;
#endif
}

bool writeAll(int fd, const char* data, size_t length) { return posix::writeAll(fd, data, length); }

}  // namespace grep
