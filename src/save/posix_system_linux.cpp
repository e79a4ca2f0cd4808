// What saving needs of Linux. The access-control list is the extended
// attribute "system.posix_acl_access", so copying every attribute the user
// can see copies the list exactly, and the file system derives the mode's
// group bits (the list's mask) from it.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "save/extended_attributes.h"
#include "save/posix_system.h"

namespace pal256 {
namespace {

// renameat2's flag, from linux/fs.h, which not every C library's headers
// carry.
constexpr unsigned kRenameNoReplace = 1U << 0U;

constexpr const char* kAccessAcl = "system.posix_acl_access";
constexpr const char* kDefaultAcl = "system.posix_acl_default";

// A little-endian field of an access-control list.
unsigned readLe(const char* bytes, int size) {
  unsigned value = 0;
  for (int i = size - 1; i >= 0; --i) {
    value = (value << 8U) | static_cast<std::uint8_t>(bytes[i]);
  }
  return value;
}

}  // namespace

int renameWithoutReplacing(const char* from, const char* to) {
  // The system call itself: older C libraries have no renameat2.
  if (::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to,
                kRenameNoReplace) == 0) {
    return 0;
  }
  // EINVAL: a file system that cannot (NFS, 9p, ecryptfs); ENOSYS: a
  // kernel older than 3.15.
  return errno == EINVAL || errno == ENOSYS || errno == ENOTSUP ? ENOTSUP
                                                                : errno;
}

int flushToDisk(int fd) { return ::fsync(fd) == 0 ? 0 : errno; }

int copyFileMetadata(int from, int to) {
  bool hasAccessAcl = false;
  const int error = copyAttributes(
      [from](char* names, std::size_t room) {
        return ::flistxattr(from, names, room);
      },
      [from](const char* name, char* value, std::size_t room) {
        return ::fgetxattr(from, name, value, room);
      },
      [to](const char* name, char* value, std::size_t room) {
        return ::fgetxattr(to, name, value, room);
      },
      [to](const char* name, const char* value, std::size_t size) {
        return ::fsetxattr(to, name, value, size, 0);
      },
      [&hasAccessAcl](const char* name) {
        hasAccessAcl = hasAccessAcl || std::strcmp(name, kAccessAcl) == 0;
        return true;
      });
  if (error != 0) {
    return error;
  }
  // A directory's default list gives every new file in it an access list,
  // which would grant more than a file without one.
  if (!hasAccessAcl && ::fremovexattr(to, kAccessAcl) != 0 &&
      errno != ENODATA && errno != ENOTSUP) {
    return errno;
  }
  return 0;
}

mode_t newFileMode(const char* folder) {
  SizedBuffer acl;
  const ssize_t size = readSized(
      [folder](char* buffer, std::size_t room) {
        return ::getxattr(folder, kDefaultAcl, buffer, room);
      },
      acl);
  // The list: a 4-byte version, then 8-byte entries of tag (2 bytes),
  // permissions (2 bytes) and id (4 bytes). A file created in the folder
  // takes the list's owner, mask (group, where there is no mask) and other
  // entries, each narrowed by the mode asked for and not by the umask.
  constexpr int kHeader = 4;
  constexpr int kEntry = 8;
  constexpr unsigned kUserObj = 0x01;
  constexpr unsigned kGroupObj = 0x04;
  constexpr unsigned kMask = 0x10;
  constexpr unsigned kOther = 0x20;
  if (size < kHeader) {
    return umaskedNewFileMode();  // no list (or none readable)
  }
  unsigned user = 0;
  unsigned groupObj = 0;
  unsigned groupMask = 0;
  unsigned other = 0;
  bool hasMask = false;
  for (ssize_t at = kHeader; at + kEntry <= size; at += kEntry) {
    const unsigned tag = readLe(acl.get() + at, 2);
    const unsigned permissions = readLe(acl.get() + at + 2, 2) & 7U;
    if (tag == kUserObj) {
      user = permissions;
    } else if (tag == kGroupObj) {
      groupObj = permissions;
    } else if (tag == kMask) {
      groupMask = permissions;
      hasMask = true;
    } else if (tag == kOther) {
      other = permissions;
    }
  }
  const unsigned group = hasMask ? groupMask : groupObj;
  return kNewFileMode &
         static_cast<mode_t>((user << 6U) | (group << 3U) | other);
}

}  // namespace pal256
