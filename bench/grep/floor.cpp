// The least a one-thread search for a text that is almost nowhere can ask of the
// kernel: each folder listed with getdents64, each regular file whose name ends
// in one of the given endings opened, read in 64 KiB blocks until a read comes
// back short, and closed. Nothing is searched: a search that read less would
// have to skip files. Prints the files and bytes read.
// Usage: floor [ENDING...]   (none: every file)
#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> endings;
long files = 0;
long long bytes = 0;

alignas(4096) char block[65536];
alignas(4096) char listing[65536];

bool wanted(const char* name) {
    if (endings.empty()) return true;
    const size_t n = std::strlen(name);
    for (const std::string& e : endings)
        if (n >= e.size() && std::memcmp(name + n - e.size(), e.data(), e.size()) == 0) return true;
    return false;
}

void readAll(int fd) {
    for (;;) {
        const ssize_t got = ::read(fd, block, sizeof block);
        if (got <= 0) return;
        bytes += got;
        if (size_t(got) < sizeof block) return;
    }
}

void walk(int dir) {
    std::vector<std::string> folders;
    for (;;) {
        const long got = ::syscall(SYS_getdents64, dir, listing, sizeof listing);
        if (got <= 0) break;
        for (long at = 0; at < got;) {
            auto* e = reinterpret_cast<struct dirent64*>(listing + at);
            at += e->d_reclen;
            const char* name = e->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            if (e->d_type == DT_DIR) {
                folders.emplace_back(name);
            } else if (e->d_type == DT_REG && wanted(name)) {
                const int fd = ::openat(dir, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
                if (fd < 0) continue;
                readAll(fd);
                ++files;
                ::close(fd);
            }
        }
    }
    for (const std::string& f : folders) {
        const int sub = ::openat(dir, f.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        if (sub < 0) continue;
        walk(sub);
        ::close(sub);
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) endings.emplace_back(argv[i]);
    const int top = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (top < 0) return 1;
    walk(top);
    std::printf("%ld files, %lld bytes\n", files, bytes);
    return 0;
}
