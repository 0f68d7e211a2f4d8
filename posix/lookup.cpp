/*
 * Turns PATH and the running executable's place into an ordered list of directories, then tries
 * names against it. currentSearchDirectories builds the list; findInDirectories and resolveProgram
 * walk it and return the first candidate isExecutableFile accepts, so directory order decides
 * between equal names.
 */
#include "posix/lookup.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace posix {

std::string companionDirectory() {
    char buffer[PATH_MAX];
    // readlink adds no ending zero, so the string is built from the length. /opt/bin/x gives
    // /opt/bin/../libexec/tvrepl.
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    std::string exe(buffer, static_cast<size_t>(n));
    size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return {};
    return exe.substr(0, slash + 1) + "../libexec/tvrepl";
}

std::vector<std::string> searchDirectories(const char* pathValue, const std::string& companion) {
    std::vector<std::string> directories;
    if (pathValue == nullptr) return directories;
    std::string path(pathValue);
    size_t start = 0;
    // start may equal the size, for an empty last entry: "/a::/b" gives /a and /b, and an empty
    // PATH leaves just the companion.
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) directories.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    if (!companion.empty()) directories.push_back(companion);
    return directories;
}

bool isExecutableFile(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return false;
    // Folders can carry execute permission too, so the type is checked first.
    return S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

namespace {

std::string joinPath(const std::string& directory, const std::string& name) {
    if (!directory.empty() && directory.back() == '/') return directory + name;
    return directory + "/" + name;
}

bool acceptableName(const std::string& name) {
    // A slash or a dot name would lead outside the directory being tried.
    return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

}  // namespace

std::string findInDirectories(const std::string& fileName, const std::vector<std::string>& directories) {
    if (!acceptableName(fileName)) return {};
    for (const std::string& directory : directories) {
        std::string candidate = joinPath(directory, fileName);
        if (isExecutableFile(candidate)) return candidate;
    }
    return {};
}

std::string resolveProgram(const std::string& program, const std::vector<std::string>& directories) {
    if (!acceptableName(program)) return {};
    if (program.find('.') != std::string::npos) return findInDirectories(program, directories);
    for (const std::string& directory : directories) {
        // For ed in /a and /b the order is /a/ed.com, /a/ed.exe, /b/ed.com, /b/ed.exe.
        for (const char* extension : {".com", ".exe"}) {
            std::string candidate = joinPath(directory, program + extension);
            if (isExecutableFile(candidate)) return candidate;
        }
    }
    return {};
}

std::vector<std::string> currentSearchDirectories() {
    return searchDirectories(std::getenv("PATH"), companionDirectory());
}

}  // namespace posix
