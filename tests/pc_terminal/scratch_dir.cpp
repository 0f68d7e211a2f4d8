/*
 * Makes, fills and removes the temporary folders that tests work in.
 */
#include "scratch_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pc_terminal_XXXXXX").string();
    // mkdtemp replaces the X's in the buffer itself. On failure path_ stays empty, which the
    // destructor takes as nothing to remove.
    char* made = mkdtemp(pattern.data());
    path_ = made != nullptr ? made : "";
}

ScratchDir::~ScratchDir() {
    // With an error code, remove_all reports a failure without throwing from the destructor.
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

void makeDirectory(const std::string& path) { std::filesystem::create_directories(path); }

void writeFile(const std::string& path, const std::string& content, bool executable) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << content;
    }
    chmod(path.c_str(), executable ? 0755 : 0644);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool exists(const std::string& path) {
    struct stat info;
    // lstat does not follow links, so a dangling link exists too.
    return lstat(path.c_str(), &info) == 0;
}
