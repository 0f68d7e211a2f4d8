// Loaded into grep.com by a test: hands a folder's entries out a kilobyte at a
// time, as a kernel may (ext4 does now and then): a listing that comes back
// short is not the end of the folder.
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>

extern "C" ssize_t getdents64(int fd, void* buffer, size_t count) {
    return ::syscall(SYS_getdents64, fd, buffer, count < 1024 ? count : 1024);
}
