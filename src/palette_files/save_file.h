// Saving a finished byte image under a file name. One implementation per
// platform (save_file_posix.cpp, save_file_windows.cpp) keeps this contract.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pal256 {

/// What became of one save: saved, or the system's code for the step that
/// failed (errno on POSIX, GetLastError() on Windows), with a few words on
/// why where pal256 itself refused.
struct [[nodiscard]] SaveResult {
  int systemError = 0;
  const char* why = nullptr;  ///< a refusal's reason (static text), or null

  [[nodiscard]] bool ok() const { return systemError == 0; }
};

/// Saves `size` bytes under `name`, exactly as given (never in text mode),
/// checking the create, every write, the flush and the close. What is
/// already under `name` decides how (save_plan.h holds the decision):
///
/// - Nothing: the bytes go to a temporary file beside `name`, hidden, under
///   a name nobody can guess, readable and writable by the user alone while
///   its bytes are written; then it takes the permissions any newly created
///   file gets there, and the name. It is not flushed: a power cut soon
///   after may leave an empty file under the new name.
/// - A regular file that the running user may not write (POSIX: open for
///   writing is refused; Windows: the read-only attribute, or an access
///   list that refuses): left untouched, and the save fails at once as
///   opening it would (EACCES / ERROR_ACCESS_DENIED).
/// - A regular file of the user's own with a single name: replaced the same
///   atomic way. Once its bytes are written, the new file takes the old
///   one's permission bits (and, on POSIX, its group, and on Linux and
///   macOS its access-control list and extended attributes; on Windows its
///   owner, its own access list and attributes), never granting more than
///   the old one; then all of it reaches the disk (fsync /
///   FlushFileBuffers), so that a crash leaves the old file or the new one,
///   never an empty one; then it takes the name.
/// - A regular file owned by another user or with more than one name (hard
///   links), one in a directory where no temporary file can be made, or one
///   whose group, attributes or access list the system does not permit or
///   support giving to a new file: opened without creating, truncated and
///   written in place, so that owner, group, mode, attributes and links
///   stay. This path is NOT atomic: a failure part way (a full disk, an I/O
///   error, a power cut) leaves the file short. Any other failure to give
///   the new file what the old one had (an I/O error, a full disk) fails
///   the save and keeps the old file whole.
/// - Anything else (a device, a FIFO, a symbolic link): opened and written
///   as any program writing to it would, without waiting: a FIFO with no
///   reader fails (ENXIO); a directory fails. Only the user's own symbolic
///   link may create its target.
///
/// POSIX, in a shared folder (one with the sticky bit that its group or
/// everyone may write to, such as /tmp): a symbolic link, regular file or
/// FIFO under `name` that belongs to neither the user nor the folder's
/// owner is refused with EACCES and left untouched, whatever the system's
/// protected_* settings say. There a regular file with more than one name
/// is never written in place: the user's own is replaced as above (its
/// other names keep the old bytes), and where it cannot be, or it is not
/// the user's own, the save is refused with EACCES.
///
/// Every way out removes the temporary: an error, a pipe whose reader went
/// away (EPIPE) or a file-size limit (EFBIG), which fail the save instead of
/// killing the process. A signal that would end the program (POSIX: any
/// but the faults a program raises itself, SIGSEGV and the like) or a
/// console event (Windows: Ctrl+C, Ctrl+Break, closing the console) waits
/// for the save of a regular file to finish, a write in place included, and
/// then ends the process as it would have: the old file whole or the new
/// one in place. A write to a FIFO or device, which may wait for ever, can
/// still be interrupted. Only what cannot wait (SIGKILL, SIGSTOP, a power
/// cut) can leave a temporary or a file written in place half-way.
///
/// A name too long to take the temporary file's suffix fails with
/// ENAMETOOLONG (ERROR_FILENAME_EXCED_RANGE on Windows).
///
/// The signal mask and, on POSIX, the umask are the process's: saveFile is
/// for a process of one thread.
SaveResult saveFile(const char* name, const std::uint8_t* bytes,
                    std::size_t size);

/// The system's own text for a failed save's error, with the reason in
/// brackets where pal256 refused, without a line end. The text stays valid
/// until the next call.
const char* saveErrorText(SaveResult result);

}  // namespace pal256
