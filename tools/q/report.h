// The one line a run of q.exe leaves for the front end that started it:
// TVREPL_REPORT names an existing file, which gets the line appended.
#pragma once

#include <string>

namespace q {

// Appends `line` and a line feed with one write to the file TVREPL_REPORT
// names, when it is set and names a regular file that can be opened for
// writing (never created, no symbolic link followed); else nothing.
void appendReport(const std::string& line);

}  // namespace q
