// What the Windows platform layer's parts share: handles closed on every
// path out, errno from a Win32 error, the environment in UTF-16, paths,
// random names and the owner-only security every private file and folder
// gets.
#pragma once

#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace windows {

class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    Handle(Handle&& o) noexcept : h_(o.release()) {}
    Handle& operator=(Handle&& o) noexcept {
        if (this != &o) {
            reset();
            h_ = o.release();
        }
        return *this;
    }
    ~Handle() { reset(); }
    HANDLE get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }
    HANDLE release() {
        HANDLE h = h_;
        h_ = nullptr;
        return h;
    }
    void reset() {
        if (h_) CloseHandle(h_);
        h_ = nullptr;
    }

private:
    HANDLE h_ = nullptr;
};

// The errno value nearest a Win32 error code.
int errnoFor(DWORD error);
// Sets errno from GetLastError().
void setErrnoFromLastError();

// An environment variable read in UTF-16 and narrowed; nothing when unset.
std::optional<std::string> environmentVariable(std::string_view name);

// `count` letters and digits from the system's random source.
bool randomLetters(char* out, size_t count);

// A drive-absolute path (C:\ or C:/) or a UNC one (\\server\share, \\?\...).
bool isAbsolutePath(std::string_view path);
bool isSeparator(char c);
// `folder` and `name` with one backslash between them.
std::string joinPath(const std::string& folder, const std::string& name);

// The security of a private file or folder: a protected DACL that grants
// the current user alone full control, inherited by what is made inside.
class PrivateSecurity {
public:
    PrivateSecurity();
    PrivateSecurity(const PrivateSecurity&) = delete;
    PrivateSecurity& operator=(const PrivateSecurity&) = delete;
    // Null when the DACL could not be built (nothing is then made with it).
    SECURITY_ATTRIBUTES* attributes() { return ok_ ? &attributes_ : nullptr; }

private:
    bool ok_ = false;
    std::vector<unsigned char> user_, acl_;
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
};

// The current user's SID (from the process token), or empty.
std::vector<unsigned char> currentUserSid();

// The object behind `handle` is owned by the current user (or by the
// default owner the token gives what it makes, e.g. Administrators).
bool ownedByCurrentUser(HANDLE handle);

// Every ACE of the DACL of `handle` allows access to the current user alone
// (or to SYSTEM); a null DACL, open to all, is not private.
bool privateToCurrentUser(HANDLE handle);

}  // namespace windows
