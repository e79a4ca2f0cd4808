// What saving needs of a POSIX system that pal256 knows nothing special
// of (FreeBSD, NetBSD, OpenBSD): no rename that refuses to replace, no
// extended attributes carried over beyond the owner, group and mode.
#include <unistd.h>

#include <cerrno>

#include "save/posix_system.h"

namespace pal256 {

int renameWithoutReplacing(const char* /*from*/, const char* /*to*/) {
  return ENOTSUP;
}

int flushToDisk(int fd) { return ::fsync(fd) == 0 ? 0 : errno; }

int copyFileMetadata(int /*from*/, int /*to*/) { return 0; }

mode_t newFileMode(const char* /*folder*/) { return umaskedNewFileMode(); }

}  // namespace pal256
