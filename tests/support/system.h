// What a portable test needs from the system it runs on, the same question
// asked in each system's own terms (files_posix.cpp, files_windows.cpp).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace support {

// A name that is there and is neither a regular file nor to be read as
// one: a FIFO; on Windows, which has none in its file system, a folder.
bool makeSpecialFile(const std::filesystem::path& path);

// A symbolic link at `link` to the file `target` (on Windows, made without
// administrator rights where the system allows it); false when none can be
// made (wine has none): a test of links then skips.
bool makeFileLink(const std::filesystem::path& target, const std::filesystem::path& link);
// Whether makeFileLink can work here at all.
bool symbolicLinksSupported();

// Whether `folder` holds an entry of exactly this name (a case-insensitive
// file system would find another name for it).
bool holdsName(const std::filesystem::path& folder, const std::string& name);

// Whether a program started now would inherit the descriptor (no
// FD_CLOEXEC; on Windows, its handle is inheritable).
bool inheritedByChildren(int fd);

// The C library's (iconv's; on Windows the system's) UTF-8 for one CP437
// byte; nothing when the system has no CP437 converter.
std::optional<std::string> systemCp437ToUtf8(unsigned char byte);

}  // namespace support
