/*
 * Writes, closes and renames in turn, each step only if the last succeeded; a failure after
 * mkstemp removes the temporary file.
 */
#include "write_compiled.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "posix/fd.h"
#include "posix/files.h"

namespace qmac {

bool writeCompiled(const std::string& name, std::string_view data, std::string& error) {
    std::string temp = name + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    posix::Fd out(fd);
    mode_t mask = ::umask(0);
    ::umask(mask);
    // mkstemp makes the file 0600; with a umask of 022 this gives 0644.
    bool ok = ::fchmod(fd, 0666 & ~mask) == 0 && posix::writeAll(fd, data.data(), data.size());
    if (ok) {
        // Closed before the rename, as close can report a late write error.
        ok = ::close(out.release()) == 0;
    }
    if (ok) ok = ::rename(temp.c_str(), name.c_str()) == 0;
    if (!ok) {
        // Read first, since unlink may change errno.
        error = std::strerror(errno);
        ::unlink(temp.c_str());
    }
    return ok;
}

}  // namespace qmac
