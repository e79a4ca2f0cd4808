// What differs between POSIX systems in saving a file: the signal mask a
// run holds, the rename that never replaces, the flush that reaches the
// disk, and the extended attributes (access-control list among them) that a
// replacing file carries over. One implementation per system
// (posix_system_linux.cpp, posix_system_macos.cpp, posix_system_other.cpp);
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

/// Blocks every signal but the faults a program's own code raises
/// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS) and SIGXFSZ, which the
/// caller ignores instead: on Linux through the system call itself, so that
/// the signals the C library keeps for its own use (32 and 33 in glibc, 32
/// to 34 in musl) are blocked too. Returns 0 or the error number.
int blockEndingSignals();

/// Sets the signal mask back to what it was before blockEndingSignals.
/// A signal that came meanwhile is delivered now.
void restoreSignalMask();

/// Renames `from` to `to` only if `to` does not exist: 0, EEXIST if it
/// does, ENOTSUP where the system or the file system cannot rename so, or
/// the error number.
int renameWithoutReplacing(const char* from, const char* to);

/// Asks the system to put the file open as `fd` on the disk itself, past
/// the drive's cache where the system needs to be told (macOS). Returns 0
/// or the error number.
int flushToDisk(int fd);

/// Gives the new file open as `to` the extended attributes of the file open
/// as `from` that the user can read, its access-control list among them,
/// so that `to` grants exactly what `from` grants; an access-control list
/// that `to` inherited from its directory and `from` lacks is removed.
/// Returns 0 when done (also where the file system keeps no such
/// attributes), or the error number of the first one that could not be
/// read or given: then `to` may be incomplete and must not replace `from`.
/// Allocates what it needs instead of keeping it on the stack.
int copyFileMetadata(int from, int to);

/// The permission bits that a file created in `folder` with mode 0666 gets
/// from the system: 0666 less the umask, or (Linux) what the folder's
/// default access-control list allows, which the umask does not narrow.
/// A new file made with fewer bits and then given these, with fchmod, ends
/// up as if created directly.
mode_t newFileMode(const char* folder);

}  // namespace pal256
