// Saving a finished byte image under a file name. One implementation per
// platform (save_file_posix.cpp, save_file_windows.cpp) keeps this contract;
// save_plan.h holds the decision of what to do with a name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace pal256 {

/// Why pal256 itself refused to save.
enum class Refusal : std::uint8_t {
  kNone,
  kDirectory,                  ///< reported as the system's own error
  kSymbolicLink,               ///< POSIX: a symbolic link
  kNameSurrogate,              ///< Windows: a symbolic link or junction
  kFifo,                       ///< a FIFO (named pipe), or WSL's
  kDevice,                     ///< a device, a pipe or a console
  kSocket,                     ///< a socket, or WSL's
  kOthersEntryInSharedFolder,  ///< POSIX: another user's file
  kLinkedFileInSharedFolder,   ///< POSIX: a file with other names
  kNameKeptChanging,           ///< other programs kept changing the name
};

/// The words that say why, by Refusal: what stands under the name, said
/// instead of the system's text (up to kSocket), or a gloss on it.
inline constexpr const char* kRefusalTexts[] = {
    nullptr,
    nullptr,
    "it is a symbolic link (pal256 writes regular files only)",
    "it is a symbolic link or junction (pal256 writes regular files only)",
    "it is a FIFO (pal256 writes regular files only)",
    "it is a device (pal256 writes regular files only)",
    "it is a socket (pal256 writes regular files only)",
    "another user's file in a shared folder",
    "a file with other names in a shared folder",
    "other programs kept changing the name",
};
static_assert(std::size(kRefusalTexts) ==
              static_cast<std::size_t>(Refusal::kNameKeptChanging) + 1);

/// The words that say why, or nullptr for kNone and kDirectory.
constexpr const char* refusalText(Refusal refusal) {
  return kRefusalTexts[static_cast<std::size_t>(refusal)];
}

/// Whether the refusal's words are the whole reason: what stands there.
constexpr bool refusalSaysAll(Refusal refusal) {
  return refusal >= Refusal::kSymbolicLink && refusal <= Refusal::kSocket;
}

/// What became of one save: saved, or the system's code for the step that
/// failed (errno on POSIX, GetLastError() on Windows), and where pal256
/// itself refused, why.
struct [[nodiscard]] SaveResult {
  int systemError = 0;
  Refusal refusal = Refusal::kNone;

  [[nodiscard]] bool ok() const { return systemError == 0; }
};

/// Holds, for as long as it lives, whatever would end or stop the process
/// from outside, so that no save is cut short: on POSIX every signal but
/// the faults a program's own code raises (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
/// SIGTRAP, SIGSYS), the C library's reserved ones included; on Windows the
/// console's events (Ctrl+C, Ctrl+Break, closing the console). When it goes,
/// what came meanwhile does what it would have done: a signal its default
/// action (ends, or stops, the process), a console event ends the process
/// with STATUS_CONTROL_C_EXIT. SIGXFSZ is ignored while it lives, so that a
/// file-size limit fails a write with EFBIG; a SIGXFSZ sent meanwhile is
/// lost. A run takes one, around all its saves; saveFile is called inside
/// one. It sets the process's signal mask and console handler: for a
/// process of one thread.
///
/// Limits: SIGKILL and a power cut cannot be held, and a fault (real or
/// sent) is not: those may leave a temporary file behind (hidden, named
/// ".<name>.<16 hex digits>"), or a file written in place half-way.
/// Windows ends a process whose console is closed a few seconds after the
/// event, whatever the process does. A save stuck on a hung network or
/// FUSE file system can then be ended by SIGKILL alone.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
};

/// Saves `size` bytes under `name`, exactly as given (never in text mode),
/// checking the create, every write, the flush and the close. pal256 writes
/// regular files only; what already stands under `name` decides how
/// (save_plan.h holds the decision), looked at without following a link:
///
/// - Nothing: the bytes go to a temporary file beside `name`, hidden, under
///   a name nobody can guess, that nobody else can open while its bytes are
///   written (POSIX: mode 0600, though on macOS entries that the folder's
///   access list passes on to new files still apply; Windows: open without
///   sharing); then it takes the permissions any newly created file gets
///   there, and the name, but only while the name is still free. Should
///   something take the name in the meantime, it is looked at again and saved
///   over as below; a name that keeps changing fails with EEXIST
///   (ERROR_FILE_EXISTS). Where the file system can neither rename without
///   replacing nor make a second link (FAT, exFAT on POSIX systems), a file
///   that appears in that instant is replaced. The new file is not flushed: a
///   power cut soon after may leave it empty.
/// - Something that is not a regular file (a symbolic link, whoever owns
///   it; a FIFO, a device, a socket; on Windows also a junction and WSL's
///   special files), or a directory: left as it is, and the save fails
///   saying what stands there.
/// - A regular file that the running user may not write: left untouched,
///   and the save fails as opening it would (EACCES / ERROR_ACCESS_DENIED).
/// - A regular file of the user's own with a single name: replaced the same
///   atomic way. Once its bytes are written, the new file takes the old
///   one's permission bits, never granting more than the old one, and:
///   - POSIX: its group; on Linux and macOS its access-control list and
///     the extended attributes the user can read, but for those macOS
///     guards and gives files itself (com.apple.system.*, provenance, macl,
///     rootless). Not kept: Linux inode flags (chattr), attributes the user
///     cannot read (trusted.*), the file flags of macOS and the BSDs
///     (chflags).
///   - Windows: its owner, its own access list, and its hidden, system and
///     not-indexed attributes. Not kept: the audit list (SACL). An
///     encrypted file, or one with alternate data streams, is written in
///     place instead, so that it stays encrypted and keeps its streams.
///   Then all of it reaches the disk (fsync; on macOS F_FULLFSYNC where the
///   file system takes it; FlushFileBuffers), so that a crash leaves the old
///   file or the new one, never an empty one; then it takes the name.
/// - A regular file owned by another user or with more than one name (hard
///   links), one in a folder where no temporary file can be made, or one
///   whose group, attributes, owner or access list the system does not
///   permit or support giving to a new file: opened without creating,
///   truncated and written in place, so that owner, group, mode, attributes
///   and links stay. This path is NOT atomic: a failure part way (a full
///   disk, an I/O error, a power cut) leaves the file short. Any other
///   failure to give the new file what the old one had (an I/O error, a
///   full disk) fails the save and keeps the old file whole.
///
/// POSIX, in a shared folder (one with the sticky bit that its group or
/// everyone may write to, such as /tmp): a regular file under `name` that
/// belongs to neither the user nor the folder's owner is refused with
/// EACCES and left untouched, whatever the system's protected_* settings
/// say. There a file with more than one name is never written in place: the
/// user's own is replaced as above (its other names keep the old bytes),
/// and where it cannot be, or it is not the user's own, the save is refused
/// with EACCES.
///
/// Windows: a file another program holds open without sharing is waited
/// for, up to one second for the whole save.
///
/// Every way out of a save removes its temporary. A file-size limit fails
/// the save with EFBIG. Signals and console events are SignalsHeld's.
///
/// A name too long to take the temporary file's suffix fails with
/// ENAMETOOLONG (ERROR_FILENAME_EXCED_RANGE on Windows).
///
/// On POSIX the umask is read by setting it: saveFile is for a process of
/// one thread, inside a SignalsHeld.
SaveResult saveFile(const char* name, const std::uint8_t* bytes,
                    std::size_t size);

/// The text for a failed save: what stands under the name where that was
/// the reason, else the system's own text for the error, with pal256's
/// reason in brackets where it refused; without a line end. The text stays
/// valid until the next call.
const char* saveErrorText(SaveResult result);

}  // namespace pal256
