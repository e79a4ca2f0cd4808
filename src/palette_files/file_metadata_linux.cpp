// copyFileMetadata for Linux. The access-control list is the extended
// attribute "system.posix_acl_access", so copying every attribute the user
// can see copies the list exactly, and the file system derives the mode's
// group bits (the list's mask) from it.
#include <sys/xattr.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "palette_files/file_metadata.h"

namespace pal256 {
namespace {

constexpr const char* kAccessAcl = "system.posix_acl_access";

// The value of attribute `name` of `fd` into `value`. Returns 0, or the
// error number (ENODATA: it has no such attribute).
int readAttribute(int fd, const char* name, std::vector<char>& value) {
  const ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
  if (size < 0) {
    return errno;
  }
  value.resize(static_cast<std::size_t>(size));
  // An attribute that grew since its size was asked for fails with ERANGE.
  const ssize_t read = ::fgetxattr(fd, name, value.data(), value.size());
  if (read < 0) {
    return errno;
  }
  value.resize(static_cast<std::size_t>(read));
  return 0;
}

// Gives `to` the attribute `name` with `value`, unless it has it already
// (a security label the system gave the new file, an inherited list).
int giveAttribute(int to, const char* name, const std::vector<char>& value) {
  std::vector<char> present;
  if (readAttribute(to, name, present) == 0 && present == value) {
    return 0;
  }
  if (::fsetxattr(to, name, value.data(), value.size(), 0) != 0) {
    return errno;
  }
  return 0;
}

// The names of `fd`'s attributes, each ending in a zero, into `names`.
int listAttributes(int fd, std::vector<char>& names) {
  const ssize_t size = ::flistxattr(fd, nullptr, 0);
  if (size < 0) {
    return errno;
  }
  names.resize(static_cast<std::size_t>(size));
  if (size == 0) {
    return 0;
  }
  const ssize_t listed = ::flistxattr(fd, names.data(), names.size());
  if (listed < 0) {
    return errno;
  }
  names.resize(static_cast<std::size_t>(listed));
  return 0;
}

}  // namespace

int copyFileMetadata(int from, int to) {
  std::vector<char> names;
  if (const int error = listAttributes(from, names); error != 0) {
    // A file system without extended attributes has nothing to carry over.
    return error == ENOTSUP ? 0 : error;
  }
  bool hasAccessAcl = false;
  std::vector<char> value;
  for (std::size_t at = 0; at < names.size();) {
    const char* const name = names.data() + at;
    at += std::strlen(name) + 1;
    hasAccessAcl = hasAccessAcl || std::strcmp(name, kAccessAcl) == 0;
    if (int error = readAttribute(from, name, value); error != 0) {
      return error;
    }
    if (int error = giveAttribute(to, name, value); error != 0) {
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
