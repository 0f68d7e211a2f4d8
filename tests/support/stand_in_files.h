// Folders and files for stand-in programs, in a support::ScratchFolder.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/support/files.h"

using support::readFile;
using support::ScratchFolder;

inline void makeDirectory(const std::string& path) { std::filesystem::create_directories(path); }

inline void writeFile(const std::string& path, const std::string& content, bool executable = false) {
    if (executable) {
        support::writeExecutable(path, content);
    } else {
        support::writeFile(path, content);
        chmod(path.c_str(), 0644);
    }
}

// A name is there even when it is a link to nothing.
inline bool exists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}
