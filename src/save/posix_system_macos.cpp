// What saving needs of macOS: renamex_np, F_FULLFSYNC, and the extended
// access-control list (ACL_TYPE_EXTENDED) and the extended attributes, each
// carried over by its own checked call.
// (The system's fcopyfile would do both, but it keeps ACL entries that the
// new file inherited, only logs an ACL it could not set, and skips
// attributes it cannot read, all while reporting success.)
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/types.h>

#if __has_include(<sys/xattr.h>)
#include <sys/xattr.h>
#else
// The macOS headers that Zig carries (the release build's cross compiler)
// leave this one out; these are its declarations, which libSystem exports.
extern "C" {
ssize_t flistxattr(int fd, char* names, size_t size, int options);
ssize_t fgetxattr(int fd, const char* name, void* value, size_t size,
                  u_int32_t position, int options);
int fsetxattr(int fd, const char* name, const void* value, size_t size,
              u_int32_t position, int options);
}
#endif

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <type_traits>

#include "save/extended_attributes.h"
#include "save/posix_system.h"

namespace pal256 {
namespace {

// The system keeps these itself (the ACL is "com.apple.system.Security");
// nobody may set them through the attribute calls.
constexpr const char* kSystemPrefix = "com.apple.system.";

// Attributes the system guards and gives files itself: where a program
// came from, which apps the user let at the file, what System Integrity
// Protection covers. Setting them is refused (EPERM), which must not turn
// every replace into a write in place; the new file gets its own.
constexpr const char* kGuarded[] = {"com.apple.provenance", "com.apple.macl",
                                    "com.apple.rootless"};

bool isGuarded(const char* name) {
  if (std::strncmp(name, kSystemPrefix, std::strlen(kSystemPrefix)) == 0) {
    return true;
  }
  return std::any_of(
      std::begin(kGuarded), std::end(kGuarded),
      [name](const char* guarded) { return std::strcmp(name, guarded) == 0; });
}

// An acl_t, freed when it goes.
struct AclFree {
  void operator()(acl_t acl) const { (void)::acl_free(acl); }
};
using Acl = std::unique_ptr<std::remove_pointer_t<acl_t>, AclFree>;

// Gives `to` the access-control list of `from`, or none if `from` has none
// (removing what `to` inherited from its folder). Returns 0 or the error
// number.
int copyAcl(int from, int to) {
  const Acl source(::acl_get_fd_np(from, ACL_TYPE_EXTENDED));
  if (source.get() == nullptr) {
    if (errno != ENOENT) {
      return errno == ENOTSUP ? 0 : errno;
    }
    // `from` has none: `to` may have inherited entries, which go.
    const Acl inherited(::acl_get_fd_np(to, ACL_TYPE_EXTENDED));
    if (inherited.get() == nullptr) {
      return errno == ENOENT || errno == ENOTSUP ? 0 : errno;
    }
    const Acl empty(::acl_init(0));
    if (empty.get() == nullptr) {
      return errno;
    }
    return ::acl_set_fd_np(to, empty.get(), ACL_TYPE_EXTENDED) == 0 ? 0 : errno;
  }
  // Setting the list replaces every entry, inherited ones included.
  return ::acl_set_fd_np(to, source.get(), ACL_TYPE_EXTENDED) == 0 ? 0 : errno;
}

}  // namespace

int renameWithoutReplacing(const char* from, const char* to) {
  if (::renamex_np(from, to, RENAME_EXCL) == 0) {
    return 0;
  }
  // A volume that cannot (some network file systems) says ENOTSUP.
  return errno == ENOTSUP || errno == EINVAL ? ENOTSUP : errno;
}

int flushToDisk(int fd) {
  // fsync hands the bytes to the drive, which may keep them in its cache
  // through a power cut; F_FULLFSYNC asks it to write them. A file system
  // that cannot (some network and FUSE ones) gets fsync.
  if (::fcntl(fd, F_FULLFSYNC) == 0) {
    return 0;
  }
  return ::fsync(fd) == 0 ? 0 : errno;
}

int copyFileMetadata(int from, int to) {
  // Every attribute but those the system keeps for itself.
  const int error = copyAttributes(
      [from](char* names, std::size_t room) {
        return ::flistxattr(from, names, room, 0);
      },
      [from](const char* name, char* value, std::size_t room) {
        return ::fgetxattr(from, name, value, room, 0, 0);
      },
      [to](const char* name, char* value, std::size_t room) {
        return ::fgetxattr(to, name, value, room, 0, 0);
      },
      [to](const char* name, const char* value, std::size_t size) {
        return ::fsetxattr(to, name, value, size, 0, 0);
      },
      [](const char* name) { return !isGuarded(name); });
  if (error != 0) {
    return error;
  }
  return copyAcl(from, to);
}

mode_t newFileMode(const char* /*folder*/) {
  // An inherited list adds entries on macOS; the mode is the umask's.
  return umaskedNewFileMode();
}

}  // namespace pal256
