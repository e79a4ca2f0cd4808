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
/// checking the create, every write and the close. What is already under
/// `name` decides how:
///
/// - Nothing: the bytes go to a hidden temporary file beside `name`, which
///   takes the name only once complete and closed and is removed on any
///   failure. The new file gets the permissions of any newly created file.
/// - A regular file that the running user may not write (POSIX: open for
///   writing is refused; Windows: the read-only attribute): left untouched,
///   and the save fails as opening it would (EACCES / ERROR_ACCESS_DENIED).
/// - A regular file of the user's own with a single name: replaced the same
///   atomic way, the new file taking the old one's permission bits (and, on
///   POSIX, its group, and on Linux and macOS its access-control list and
///   extended attributes), so that a failed save keeps the old content whole.
/// - A regular file owned by another user or with more than one name (hard
///   links), one in a directory where no temporary file can be made, or one
///   whose group or attributes the new file cannot be given: opened without
///   creating, truncated and written in place, so that owner, group, mode,
///   attributes and links stay. This path is NOT atomic: a failure part way
///   leaves the file short.
/// - Anything else (a device, a pipe, a symbolic link): opened and written
///   in place, as any program writing to it would; a directory fails.
///
/// A name too long to take the temporary file's suffix fails with
/// ENAMETOOLONG (ERROR_FILENAME_EXCED_RANGE on Windows).
SaveResult saveFile(const char* name, const std::uint8_t* bytes,
                    std::size_t size);

/// The system's own text for a failed save's error, without a line end. The
/// text stays valid until the next call.
const char* saveErrorText(SaveResult result);

}  // namespace pal256
