#include "report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "posix/fd.h"
#include "system.h"

namespace q {

void appendReport(const std::string& line) {
    std::optional<std::string> name = setting("TVREPL_REPORT");
    if (!name || name->empty()) return;
    // O_NONBLOCK: a FIFO planted under the name fails at once instead of
    // waiting for a reader; for a regular file it changes nothing.
    posix::Fd fd(::open(name->c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    std::string text = line + "\n";
    // One write, so that the line is whole or not there.
    (void)!::write(fd.get(), text.data(), text.size());
}

}  // namespace q
