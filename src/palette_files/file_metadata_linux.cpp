// copyFileMetadata for Linux. The access-control list is the extended
// attribute "system.posix_acl_access", so copying every attribute the user
// can see copies the list exactly, and the file system derives the mode's
// group bits (the list's mask) from it.
#include <linux/limits.h>
#include <sys/types.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstring>

#include "palette_files/file_metadata.h"

namespace pal256 {
namespace {

constexpr const char* kAccessAcl = "system.posix_acl_access";

// Room for the longest list of names and the largest value Linux keeps, so
// that nothing is allocated; anything larger fails with ERANGE.
using NameList = char[XATTR_LIST_MAX];
using Value = char[XATTR_SIZE_MAX];

// Gives `to` the attribute `name` with the `size` bytes of `value`, unless it
// has that already (a security label the system gave the new file, a list
// inherited from the directory).
int giveAttribute(int to, const char* name, const char* value,
                  std::size_t size) {
  Value present;
  const ssize_t presentSize = ::fgetxattr(to, name, present, sizeof present);
  if (presentSize >= 0 && static_cast<std::size_t>(presentSize) == size &&
      std::memcmp(present, value, size) == 0) {
    return 0;
  }
  return ::fsetxattr(to, name, value, size, 0) == 0 ? 0 : errno;
}

// Copies every attribute of `from` to `to`; `hasAccessAcl` tells whether
// `from` has an access-control list.
int copyAttributes(int from, int to, bool& hasAccessAcl) {
  NameList names;
  const ssize_t listed = ::flistxattr(from, names, sizeof names);
  if (listed < 0) {
    return errno;
  }
  Value value;
  for (ssize_t at = 0; at < listed;) {
    const char* const name = names + at;
    at += static_cast<ssize_t>(std::strlen(name)) + 1;
    hasAccessAcl = hasAccessAcl || std::strcmp(name, kAccessAcl) == 0;
    const ssize_t size = ::fgetxattr(from, name, value, sizeof value);
    if (size < 0) {
      return errno;
    }
    if (const int error =
            giveAttribute(to, name, value, static_cast<std::size_t>(size));
        error != 0) {
      return error;
    }
  }
  return 0;
}

}  // namespace

int copyFileMetadata(int from, int to) {
  // Most files have no attributes at all: one call tells.
  const ssize_t size = ::flistxattr(from, nullptr, 0);
  if (size < 0) {
    // A file system without extended attributes has nothing to carry over.
    return errno == ENOTSUP ? 0 : errno;
  }
  bool hasAccessAcl = false;
  if (size > 0) {
    if (const int error = copyAttributes(from, to, hasAccessAcl); error != 0) {
      return error;
    }
  }
  // A directory's default list gives every new file in it an access list,
  // which would grant more than a file without one.
  if (!hasAccessAcl && ::fremovexattr(to, kAccessAcl) != 0 &&
      errno != ENODATA && errno != ENOTSUP) {
    return errno;
  }
  return 0;
}

}  // namespace pal256
