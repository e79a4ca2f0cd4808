// Saving a finished byte image under a file name. One implementation per
// platform (save_file_posix.cpp, save_file_windows.cpp) keeps this contract.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pal256 {

/// What became of one save: saved, or the system's code for the step that
/// failed (errno on POSIX, GetLastError() on Windows).
struct [[nodiscard]] SaveResult {
  int systemError = 0;

  [[nodiscard]] bool ok() const { return systemError == 0; }
};

/// Saves `size` bytes under `name`, exactly as given (never in text mode),
/// checking the create, every write, the flush and the close. What is
/// already under `name` decides how:
///
/// - Nothing: the bytes go to a temporary file beside `name`, hidden, under
///   a name nobody can guess, readable and writable by the user alone until
///   it is complete; then it takes the permissions any newly created file
///   gets there, and the name.
/// - A regular file that the running user may not write (POSIX: open for
///   writing is refused; Windows: the read-only attribute, or an access
///   list that refuses): left untouched, and the save fails at once as
///   opening it would (EACCES / ERROR_ACCESS_DENIED).
/// - A regular file of the user's own with a single name: replaced the same
///   atomic way, the new file taking the old one's permission bits (and, on
///   POSIX, its group, and on Linux and macOS its access-control list and
///   extended attributes; on Windows its own access list and attributes)
///   before it takes the name, and never granting more than the old one.
///   Its bytes reach the disk (fsync / FlushFileBuffers) before the rename,
///   so that a crash leaves the old file or the new one, never an empty one.
/// - A regular file owned by another user or with more than one name (hard
///   links), one in a directory where no temporary file can be made, or one
///   whose group, attributes or access list the system does not permit or
///   support giving to a new file: opened without creating, truncated and
///   written in place, so that owner, group, mode, attributes and links
///   stay. This path is NOT atomic: a failure part way leaves the file
///   short. Any other failure to give the new file what the old one had (an
///   I/O error, a full disk) fails the save and keeps the old file whole.
/// - Anything else (a device, a FIFO, a symbolic link): opened and written
///   in place, as any program writing to it would, without waiting: a FIFO
///   with no reader fails (ENXIO); a directory fails.
///
/// POSIX, in a folder that everyone may write to and that has the sticky
/// bit (such as /tmp): a symbolic link, regular file or FIFO under `name`
/// that belongs to neither the user nor the folder's owner is refused with
/// EACCES and left untouched, whatever the system's protected_* settings
/// say. Anywhere, only the user's own symbolic link may create its target.
///
/// Every way out removes the temporary: an error, a pipe whose reader went
/// away (EPIPE) or a file-size limit (EFBIG), which fail the save instead of
/// killing the process, and a signal or console event that ends the program
/// (SIGINT, SIGTERM, SIGHUP, SIGQUIT; Ctrl+C, Ctrl+Break, closing the
/// console), which waits while a temporary exists and then ends the process
/// as it would have, with the old file whole or the new one in place. Only
/// what cannot be caught (SIGKILL, a power cut) can leave a temporary.
///
/// A name too long to take the temporary file's suffix fails with
/// ENAMETOOLONG (ERROR_FILENAME_EXCED_RANGE on Windows).
SaveResult saveFile(const char* name, const std::uint8_t* bytes,
                    std::size_t size);

/// The system's own text for a failed save's error, without a line end. The
/// text stays valid until the next call.
const char* saveErrorText(SaveResult result);

}  // namespace pal256
