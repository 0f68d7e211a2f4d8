// The one reader of a companion's input file: qmac.exe's macro source and
// q.exe's compiled macro.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tvmacro {

// The whole of the regular file `name` into `data` (never waiting on a FIFO
// or a device): true, or false with a one-line reason; `tooLarge` is the
// reason for a file of more than `limit` bytes.
bool readInputFile(const char* name, size_t limit, std::string& data, std::string& error,
                   std::string_view tooLarge);

}  // namespace tvmacro
