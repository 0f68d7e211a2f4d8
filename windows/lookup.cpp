// posix/lookup.h on Windows. PATH is ';'-separated (an entry may be in
// quotes); the companion folder is the folder of the running .exe, where
// the five programs are installed together. Windows itself would look in
// the current folder first: this lookup does not, unless PATH names it.
// A program is a file that starts as a Windows executable ("MZ"): a .bat
// or .cmd would run through cmd.exe, which reads %, ^, & and quotes in its
// words, so none is ever found or run.
#include "posix/lookup.h"

#include "windows/system.h"
#include "windows/wide.h"

namespace posix {

std::string companionDirectory() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    std::string exe = windows::narrow(path);
    size_t slash = exe.find_last_of("\\/");
    if (slash == std::string::npos) return {};
    return exe.substr(0, slash);
}

std::vector<std::string> searchDirectories(const char* pathValue, const std::string& companion) {
    std::vector<std::string> directories;
    if (pathValue == nullptr) return directories;
    std::string path(pathValue);
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(';', start);
        if (end == std::string::npos) end = path.size();
        std::string entry = path.substr(start, end - start);
        if (entry.size() >= 2 && entry.front() == '"' && entry.back() == '"')
            entry = entry.substr(1, entry.size() - 2);
        if (!entry.empty()) directories.push_back(entry);
        start = end + 1;
    }
    if (!companion.empty()) directories.push_back(companion);
    return directories;
}

bool isExecutableFile(const std::string& path) {
    windows::Handle h(CreateFileW(windows::widen(path).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h || GetFileType(h.get()) != FILE_TYPE_DISK) return false;
    char magic[2];
    DWORD got = 0;
    return ReadFile(h.get(), magic, 2, &got, nullptr) && got == 2 && magic[0] == 'M' && magic[1] == 'Z';
}

namespace {

bool acceptableName(const std::string& name) {
    return !name.empty() && name.find_first_of("\\/:") == std::string::npos && name != "." && name != "..";
}

// PATHEXT's extensions in order, then .COM and .EXE where it lacks them, so
// a command named as DOS names it is always found.
std::vector<std::string> extensions() {
    std::vector<std::string> found;
    std::string value = windows::environmentVariable("PATHEXT").value_or("");
    size_t start = 0;
    while (start <= value.size()) {
        size_t end = value.find(';', start);
        if (end == std::string::npos) end = value.size();
        // Lower case, as the programs' own names are written: the file
        // system takes either.
        if (end > start && value[start] == '.') {
            std::string extension = value.substr(start, end - start);
            for (char& c : extension)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            found.push_back(extension);
        }
        start = end + 1;
    }
    for (const char* always : {".com", ".exe"}) {
        bool listed = false;
        for (const std::string& e : found) listed = listed || e == always;
        if (!listed) found.push_back(always);
    }
    return found;
}

}  // namespace

std::string findInDirectories(const std::string& fileName, const std::vector<std::string>& directories) {
    if (!acceptableName(fileName)) return {};
    for (const std::string& directory : directories) {
        std::string candidate = windows::joinPath(directory, fileName);
        if (isExecutableFile(candidate)) return candidate;
    }
    return {};
}

std::string resolveProgram(const std::string& program, const std::vector<std::string>& directories) {
    if (!acceptableName(program)) return {};
    if (program.find('.') != std::string::npos) return findInDirectories(program, directories);
    std::vector<std::string> tried = extensions();
    for (const std::string& directory : directories) {
        for (const std::string& extension : tried) {
            std::string candidate = windows::joinPath(directory, program + extension);
            if (isExecutableFile(candidate)) return candidate;
        }
    }
    return {};
}

std::vector<std::string> currentSearchDirectories() {
    std::optional<std::string> path = windows::environmentVariable("PATH");
    return searchDirectories(path ? path->c_str() : nullptr, companionDirectory());
}

}  // namespace posix
