// What a file says about who may do what with it: the extended attributes
// (access-control list among them) that a replacing file carries over, and
// the mode a new file gets. One implementation per system
// (file_metadata_linux.cpp, file_metadata_macos.cpp, file_metadata_none.cpp);
// used by the POSIX saveFile.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace pal256 {

/// The mode a program asks for when it creates a file, for the system to
/// narrow (by the umask, or by a folder's default access-control list).
inline constexpr mode_t kNewFileMode = 0666;

/// kNewFileMode less the umask: what a new file gets where no
/// access-control list decides.
inline mode_t umaskedNewFileMode() {
  const mode_t mask = ::umask(0);  // the only way to read it
  (void)::umask(mask);
  return kNewFileMode & ~mask;
}

/// Gives the new file open as `to` the extended attributes of the file open
/// as `from`, its access-control list among them, so that `to` grants
/// exactly what `from` grants; an access-control list that `to` inherited
/// from its directory and `from` lacks is removed. Returns 0 when done (also
/// where the file system keeps no such attributes), or the error number of
/// the first one that could not be read or given: then `to` may be
/// incomplete and must not replace `from`. Allocates what it needs instead
/// of keeping it on the stack.
int copyFileMetadata(int from, int to);

/// The permission bits that a file created in `folder` with mode 0666 gets
/// from the system: 0666 less the umask, or (Linux) what the folder's
/// default access-control list allows, which the umask does not narrow.
/// A new file made with fewer bits and then given these, with fchmod, ends
/// up as if created directly.
mode_t newFileMode(const char* folder);

}  // namespace pal256
