// What running a command and the environment are on POSIX: the devices a
// child gets, how it ended, setenv.
#include <errno.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pc/pc.h"
#include "pc/session.h"

namespace pc {

const char* getEnvironment(const char* name) { return std::getenv(name); }

void setEnvironment(const char* name, const char* value) {
    if (name == nullptr) return;
    if (value == nullptr)
        unsetenv(name);
    else
        setenv(name, value, 1);
}

}  // namespace pc

namespace pc::session {

const char* const terminalDeviceName = "/dev/tty";

// Told from the wait status: the result of a death by a signal is 128 + N,
// which a program may also give as its own exit status.
std::string endReason(int result, int waitStatus) {
    char reason[64];
    if (WIFSIGNALED(waitStatus))
        std::snprintf(reason, sizeof reason, "ended by signal %d (%s)", WTERMSIG(waitStatus),
                      strsignal(WTERMSIG(waitStatus)));
    else
        std::snprintf(reason, sizeof reason, "exit status %d", result);
    return reason;
}

int openChildDevice(ChildDevice device) {
    switch (device) {
    case ChildDevice::emptyInput: return open("/dev/null", O_RDONLY | O_CLOEXEC);
    case ChildDevice::discardedOutput: return open("/dev/null", O_WRONLY | O_CLOEXEC);
    case ChildDevice::terminalInput:
    case ChildDevice::terminalOutput: return open(terminalDeviceName, O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    return -1;
}

int duplicateForChild(int fd) { return fcntl(fd, F_DUPFD_CLOEXEC, 0); }

}  // namespace pc::session
