// Saving a finished byte image under a file name: what a caller may rely
// on. docs/saving.md states every rule in full.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pal256 {

/// Saved, or the system's code for the step that failed (errno, or
/// GetLastError()) and, where pal256 refused, the words that say why.
struct [[nodiscard]] SaveResult {
  int systemError = 0;
  const char* reason = nullptr;

  [[nodiscard]] bool ok() const { return systemError == 0; }
};

/// While it lives, holds every signal but SIGKILL, SIGSTOP and the faults
/// (Windows: the console's events) and ignores SIGXFSZ; when it goes, what
/// came meanwhile acts. For a process of one thread, around its saves.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
};

/// Saves `size` bytes under `name`, exactly, as a regular file, inside a
/// SignalsHeld. What stands under the name decides:
/// - nothing: a new file, made as any program makes one, takes the name
///   only while the name is free;
/// - the user's own file: replaced by a complete new one, flushed first,
///   that keeps what docs/saving.md lists (permission bits, group or owner,
///   access list, attributes);
/// - a file a new one could not stand for (another user's, one with other
///   names, one whose attributes may not be given): emptied and written in
///   place, which a failure part way leaves short;
/// - a link, directory, FIFO, device or socket, a write-protected file, and
///   what a folder others may write (its group's or everyone's to write, or
///   another user's) makes unsafe: left as it is, and the save fails saying
///   why.
/// Any other failure leaves the name as it was and removes the temporary
/// (".<name>.<16 hex digits>" beside it), unless the folder forbids
/// removing (append-only) or the process is killed.
SaveResult saveFile(const char* name, const std::uint8_t* bytes,
                    std::size_t size);

/// pal256's reason, else the system's text, on one line; valid until the
/// next call.
const char* saveErrorText(SaveResult result);

}  // namespace pal256
