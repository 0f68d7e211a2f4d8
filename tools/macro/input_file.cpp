/*
 * Turns the outcome of posix::readRegularFile into a bool and a one-line reason.
 */
#include "input_file.h"

#include <cerrno>
#include <cstring>

#include "posix/files.h"

namespace tvmacro {

bool readInputFile(const char* name, size_t limit, std::string& data, std::string& error,
                   std::string_view tooLarge) {
    switch (posix::readRegularFile(name, limit, data)) {
    case posix::WholeFile::read: return true;
    case posix::WholeFile::notRegular: error = "not a regular file"; break;
    case posix::WholeFile::tooLarge: error = tooLarge; break;
    case posix::WholeFile::cannotOpen:
    // The reason comes from errno, so no call that may change errno can come between the read and
    // this line.
    case posix::WholeFile::failed: error = std::strerror(errno); break;
    }
    return false;
}

}  // namespace tvmacro
