// File metadata for Windows: owners, access lists and attributes, on the
// Win32 security API.
#include "save/file_metadata_windows.h"

// After windows.h:
#include <aclapi.h>

#include <cstring>

namespace pal256 {
namespace {

// A security descriptor the system allocated, freed with it, and its owner
// and access list.
struct Descriptor {
  Descriptor() = default;
  ~Descriptor() { (void)LocalFree(descriptor); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  // Reads the owner and access list of the open `file`. Returns the error
  // code, or ERROR_SUCCESS.
  DWORD read(HANDLE file) {
    return GetSecurityInfo(
        file, SE_FILE_OBJECT,
        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
        &list, nullptr, &descriptor);
  }

  // Whether the list is protected from what the folder passes on.
  [[nodiscard]] bool isProtected() const {
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    return GetSecurityDescriptorControl(descriptor, &control, &revision) ==
               FALSE ||
           (control & SE_DACL_PROTECTED) != 0;
  }

  // Whether the list is the file's own: protected, absent (which grants
  // everyone everything), or with an entry set on the file itself.
  [[nodiscard]] bool listIsOwn() const {
    if (list == nullptr || isProtected()) {
      return true;
    }
    for (WORD i = 0; i < list->AceCount; ++i) {
      void* entry = nullptr;
      if (GetAce(list, i, &entry) == FALSE ||
          (static_cast<ACE_HEADER*>(entry)->AceFlags & INHERITED_ACE) == 0) {
        return true;
      }
    }
    return false;
  }

  PSECURITY_DESCRIPTOR descriptor = nullptr;
  PSID owner = nullptr;
  PACL list = nullptr;
};

// Whether two access lists hold the same entries in the same order.
bool sameList(const ACL* a, const ACL* b) {
  if (a == nullptr || b == nullptr) {
    return a == b;
  }
  return a->AclSize == b->AclSize && a->AceCount == b->AceCount &&
         std::memcmp(a, b, a->AclSize) == 0;
}

// Passes on a failure to give the new file what the old one has: "not
// allowed" or a failure of the system.
bool failed(DWORD error, ReplaceFailure& failure) {
  const bool refused = error == ERROR_ACCESS_DENIED ||
                       error == ERROR_PRIVILEGE_NOT_HELD ||
                       error == ERROR_INVALID_OWNER;
  failure = refused ? ReplaceFailure::kNotPermitted : ReplaceFailure::kOther;
  return false;
}

// Room for what GetTokenInformation gives for TokenUser or TokenOwner: a
// pointer to the SID, then the SID.
union TokenSid {
  TOKEN_USER user;
  TOKEN_OWNER owner;
  // cppcheck-suppress unusedStructMember ; sizes and aligns the room
  char bytes[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
};

}  // namespace

bool keepsAccessLists(HANDLE file) {
  DWORD flags = 0;
  // Where the volume cannot be asked, it is taken to keep them: the save
  // then keeps owner and list as it does on NTFS.
  return GetVolumeInformationByHandleW(file, nullptr, 0, nullptr, nullptr,
                                       &flags, nullptr, 0) == FALSE ||
         (flags & FILE_PERSISTENT_ACLS) != 0;
}

bool ownedByUser(HANDLE file) {
  Descriptor descriptor;
  HANDLE token = nullptr;
  if (descriptor.read(file) != ERROR_SUCCESS || descriptor.owner == nullptr ||
      !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    return false;
  }
  TokenSid user{};
  TokenSid owner{};
  DWORD size = 0;
  const bool own = (GetTokenInformation(token, TokenUser, &user, sizeof user,
                                        &size) != FALSE &&
                    EqualSid(descriptor.owner, user.user.User.Sid) != FALSE) ||
                   (GetTokenInformation(token, TokenOwner, &owner, sizeof owner,
                                        &size) != FALSE &&
                    EqualSid(descriptor.owner, owner.owner.Owner) != FALSE);
  (void)CloseHandle(token);
  return own;
}

bool takeOverSecurity(HANDLE from, HANDLE to, ReplaceFailure& failure,
                      DWORD& error) {
  Descriptor old;
  Descriptor fresh;
  error = old.read(from);
  if (error == ERROR_SUCCESS) {
    error = fresh.read(to);
  }
  if (error != ERROR_SUCCESS) {
    return failed(error, failure);
  }
  const bool ownList = old.listIsOwn();
  if (!ownList && !sameList(old.list, fresh.list)) {
    failure = ReplaceFailure::kListElsewhere;
    return false;
  }
  // New files belong to the token's default owner, which for an elevated
  // administrator is not the user who owns the old file.
  if (old.owner != nullptr && fresh.owner != nullptr &&
      EqualSid(old.owner, fresh.owner) == FALSE) {
    error = SetSecurityInfo(to, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION,
                            old.owner, nullptr, nullptr, nullptr);
    if (error != ERROR_SUCCESS) {
      return failed(error, failure);
    }
  }
  if (ownList) {
    const SECURITY_INFORMATION what =
        DACL_SECURITY_INFORMATION |
        (old.isProtected() ? PROTECTED_DACL_SECURITY_INFORMATION
                           : UNPROTECTED_DACL_SECURITY_INFORMATION);
    error = SetSecurityInfo(to, SE_FILE_OBJECT, what, nullptr, nullptr,
                            old.list, nullptr);
    if (error != ERROR_SUCCESS) {
      return failed(error, failure);
    }
  }
  return true;
}

DWORD setAttributes(HANDLE file, DWORD attributes) {
  FILE_BASIC_INFO basic{};  // times of zero are left as they are
  basic.FileAttributes = attributes;
  return SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic)
             ? 0
             : GetLastError();
}

}  // namespace pal256
