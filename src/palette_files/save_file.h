// Saving a finished byte image under a file name.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pal256 {

/// What became of one save: saved, or the system's error number (errno)
/// for the step that failed.
struct [[nodiscard]] SaveResult {
  int systemError = 0;

  [[nodiscard]] bool ok() const { return systemError == 0; }
};

/// Saves `size` bytes under `name`, checking the create, every write and the
/// close.
///
/// A regular file is never left half written: the bytes go to a temporary
/// file beside `name`, which replaces `name` only once it is complete and
/// closed, and is removed on any failure, so `name` keeps its old content.
/// The new file gets the permissions of any newly created file. Anything
/// else found under `name` (a device, a pipe, a symbolic link) is opened
/// and written in place, as any program writing to it would. A name too long
/// to take the temporary file's suffix fails with ENAMETOOLONG.
SaveResult saveFile(const char* name, const std::uint8_t* bytes,
                    std::size_t size);

}  // namespace pal256
