/*
 * Gathers small Win32 helpers: error codes become errno values, environment variables become UTF-8
 * strings, and paths are tested and joined. The security half starts from SIDs read out of the
 * process token: PrivateSecurity builds a DACL from the user's SID for new objects, and the two
 * checks on an open handle compare its owner or its ACEs with the same SIDs. A failed token query
 * gives an empty SID, which matches nothing, so those checks then refuse. The macro here has to
 * come before stdlib.h, which declares rand_s only when it is defined.
 */
#define _CRT_RAND_S
#include "windows/system.h"

#include <aclapi.h>

#include <cerrno>
#include <cstdlib>

#include "windows/file_identity.h"
#include "windows/wide.h"

namespace windows {

// Several Win32 codes share one errno, so a caller can't tell a sharing violation from a denied
// access afterwards: both give EACCES. Codes not listed become EIO.
int errnoFor(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT: return EACCES;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
    case ERROR_BAD_PATHNAME: return EINVAL;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_BAD_EXE_FORMAT: return ENOEXEC;
    case ERROR_CANT_RESOLVE_FILENAME: return ELOOP;
    default: return EIO;
    }
}

// Call it straight after the failing call, as another Win32 call in between may replace the last
// error.
void setErrnoFromLastError() { errno = errnoFor(GetLastError()); }

std::optional<std::string> environmentVariable(std::string_view name) {
    std::wstring wide = widen(name);
    std::wstring value(256, L'\0');
    for (;;) {
        // A length of 0 means either unset or empty. Clearing the last error first keeps an older
        // ERROR_ENVVAR_NOT_FOUND from making an empty variable look unset.
        SetLastError(ERROR_SUCCESS);
        DWORD n = GetEnvironmentVariableW(wide.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (n == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        if (n < value.size()) {
            value.resize(n);
            return narrow(value);
        }
        // When the buffer is too small, n counts the terminator; on success it does not. A value
        // of 300 characters returns 301 first, then 300 into the grown buffer, which is cut to
        // 300. The loop also covers a value that grows between calls.
        value.resize(n);
    }
}

// Writes no terminator. On failure the first letters of out may already be overwritten.
bool randomLetters(char* out, size_t count) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (size_t i = 0; i < count; ++i) {
        unsigned int r;
        if (rand_s(&r) != 0) return false;
        // The array holds 62 characters and a null; the - 1 keeps the null from being picked.
        out[i] = letters[r % (sizeof letters - 1)];
    }
    return true;
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool isAbsolutePath(std::string_view path) {
    // "C:x" fails here because it depends on the current folder of that drive.
    if (path.size() >= 3 && path[1] == ':' && isSeparator(path[2])) return true;
    return path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1]);
}

std::string joinPath(const std::string& folder, const std::string& name) {
    // A separator after an empty folder would turn a relative name into one at the root of the
    // drive.
    if (folder.empty()) return name;
    if (isSeparator(folder.back())) return folder + name;
    return folder + "\\" + name;
}

std::vector<unsigned char> currentUserSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    Handle owned(token);
    DWORD size = 0;
    // This call is meant to fail; it only reports the size needed.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size == 0 || !GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) return {};
    PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    // The SID lies inside buffer, which ends with this function, so it is copied out.
    std::vector<unsigned char> out(GetLengthSid(sid));
    if (!CopySid(static_cast<DWORD>(out.size()), out.data(), sid)) return {};
    return out;
}

namespace {

std::vector<unsigned char> defaultOwnerSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    Handle owned(token);
    DWORD size = 0;
    GetTokenInformation(token, TokenOwner, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size == 0 || !GetTokenInformation(token, TokenOwner, buffer.data(), size, &size)) return {};
    PSID sid = reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner;
    std::vector<unsigned char> out(GetLengthSid(sid));
    if (!CopySid(static_cast<DWORD>(out.size()), out.data(), sid)) return {};
    return out;
}

bool sameSid(PSID sid, const std::vector<unsigned char>& other) {
    return sid && !other.empty() && IsValidSid(sid) &&
           EqualSid(sid, const_cast<unsigned char*>(other.data()));
}

}  // namespace

PrivateSecurity::PrivateSecurity() {
    user_ = currentUserSid();
    if (user_.empty()) return;
    PSID sid = user_.data();
    // With a 28-byte SID this is 8 + 12 + 28 = 48 bytes, 4 more than needed, since the ACE already
    // counts the SID's first DWORD.
    DWORD aclSize = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid);
    acl_.assign(aclSize, 0);
    ACL* acl = reinterpret_cast<ACL*>(acl_.data());
    // Any failure leaves ok_ false, so attributes() returns null. SE_DACL_PROTECTED keeps
    // inheritable entries of the parent folder out of the DACL.
    if (!InitializeAcl(acl, aclSize, ACL_REVISION) ||
        !AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, GENERIC_ALL,
                               sid) ||
        !InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) ||
        !SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
        return;
    attributes_.nLength = sizeof attributes_;
    // Points into this object, as the descriptor does into acl_, so it must outlive each call
    // given the attributes.
    attributes_.lpSecurityDescriptor = &descriptor_;
    attributes_.bInheritHandle = FALSE;
    ok_ = true;
}

bool ownedByCurrentUser(HANDLE handle) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS)
        return false;
    // owner points into descriptor, so the comparison comes before LocalFree.
    bool ours = sameSid(owner, currentUserSid()) || sameSid(owner, defaultOwnerSid());
    LocalFree(descriptor);
    return ours;
}

bool privateToCurrentUser(HANDLE handle) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(handle, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                        &descriptor) != ERROR_SUCCESS)
        return false;
    // An empty DACL passes, unlike a null one: it grants nobody access.
    bool only = dacl != nullptr;
    std::vector<unsigned char> user = currentUserSid();
    unsigned char systemSid[SECURITY_MAX_SID_SIZE];
    DWORD systemSize = sizeof systemSid;
    bool haveSystem = CreateWellKnownSid(WinLocalSystemSid, nullptr, systemSid, &systemSize);
    for (DWORD i = 0; only && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace)) {
            only = false;
            break;
        }
        auto header = static_cast<ACE_HEADER*>(ace);
        // A deny entry only takes access away, whoever it names.
        if (header->AceType == ACCESS_DENIED_ACE_TYPE) continue;
        // Other ACE types may keep their SID at another offset, so they count as not private.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) {
            only = false;
            break;
        }
        PSID sid = &static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart;
        only = sameSid(sid, user) || (haveSystem && EqualSid(sid, systemSid));
    }
    LocalFree(descriptor);
    return only;
}

bool fileIdentity(HANDLE handle, FileIdentity& identity) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) return false;
    identity.volume = info.dwVolumeSerialNumber;
    identity.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

bool fileIdentity(const std::string& name, FileIdentity& identity, bool followLinks) {
    // Backup semantics let CreateFileW open a folder too. Without followLinks, the identity is
    // that of the link itself.
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    Handle file(CreateFileW(widen(name).c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            flags, nullptr));
    return file && fileIdentity(file.get(), identity);
}

}  // namespace windows
