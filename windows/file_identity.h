// Which file a name or handle reaches, whatever name or link reaches it:
// the volume serial number and the file index, as GetFileInformationByHandle
// gives them (the Windows form of device and inode).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace windows {

struct FileIdentity {
    uint32_t volume = 0;
    uint64_t index = 0;
    bool operator==(const FileIdentity&) const = default;
};

bool fileIdentity(HANDLE handle, FileIdentity& identity);
// `followLinks` false: a symbolic link or junction at the name itself is
// taken as it is, not what it leads to.
bool fileIdentity(const std::string& name, FileIdentity& identity, bool followLinks = true);

}  // namespace windows
