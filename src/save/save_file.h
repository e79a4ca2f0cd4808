// Saving a finished byte image under a file name: what a caller may rely
// on. The README's "How a file is saved" states every rule in full.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pal256 {

/// What became of one save: saved, or the system's code for the step that
/// failed (errno on POSIX, GetLastError() on Windows) and, where pal256
/// itself refused, the words that say why.
struct [[nodiscard]] SaveResult {
  int systemError = 0;
  const char* reason = nullptr;

  [[nodiscard]] bool ok() const { return systemError == 0; }
};

/// While it lives, holds what would end the process from outside (every
/// signal but SIGKILL, SIGSTOP and the faults; the console's events on
/// Windows) and ignores SIGXFSZ; when it goes, what came meanwhile acts.
/// For a process of one thread; a run takes one around its saves.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
};

/// Saves `size` bytes under `name`, exactly, as a regular file, inside a
/// SignalsHeld:
/// - a new name gets a new file, made as any program's new file is made,
///   and only while the name is free;
/// - the user's own file is replaced by a complete new one, flushed to the
///   disk, with its permissions, group, access list and attributes;
/// - a file the new one could not stand for (another user's, one with other
///   names) is emptied and written in place: a failure part way leaves it
///   short;
/// - anything else (a link, a directory, a FIFO, a device, a socket), and a
///   write-protected file, is left as it is, and the save fails saying so.
/// Any other failure leaves the name as it was, and removes the temporary
/// file (hidden, ".<name>.<16 hex digits>", beside the name) unless the
/// folder forbids removing (append-only) or the process is killed.
SaveResult saveFile(const char* name, const std::uint8_t* bytes,
                    std::size_t size);

/// The text for a failed save: pal256's reason where it refused, else the
/// system's text, on one line. Valid until the next call.
const char* saveErrorText(SaveResult result);

}  // namespace pal256
