// What a save does with a name, decided from plain facts about what stands
// under it: one pure function per platform, so that the decision is made in
// one place and a table of cases can test it on any system. The code that
// carries a plan out (save_file_posix.cpp, save_file_windows.cpp) asks the
// system for the facts and does what the plan says. Each rule here is one
// bullet of save_file.h.
#pragma once

#include <cstdint>

namespace pal256 {

/// What a save does.
enum class SaveAction : std::uint8_t {
  kCreate,        ///< a temporary file takes the new name
  kReplace,       ///< a temporary file takes the name of the old file
  kWriteInPlace,  ///< the old file itself is truncated and written
  kWriteThrough,  ///< a link, device or FIFO, written as any program would
  kRefuse,        ///< nothing is written: the save fails with EACCES
};

/// Why a save was refused, for the one line that reports it.
enum class Refusal : std::uint8_t {
  kNone,
  kOthersEntryInSharedFolder,  ///< another user's link, file or FIFO
  kLinkedFileInSharedFolder,   ///< a file with other names (hard links)
};

/// The words that say why, or nullptr for kNone.
constexpr const char* refusalText(Refusal refusal) {
  switch (refusal) {
    case Refusal::kOthersEntryInSharedFolder:
      return "another user's file in a shared folder";
    case Refusal::kLinkedFileInSharedFolder:
      return "a file with other names in a shared folder";
    case Refusal::kNone:
      break;
  }
  return nullptr;
}

struct SavePlan {
  SaveAction action = SaveAction::kRefuse;
  /// kReplace: where no temporary can be made in the folder, or the system
  /// refuses to give it what the old file has, the old file is written in
  /// place instead; if not, the save is refused for `refusal`.
  bool inPlaceIfReplaceFails = false;
  /// kWriteThrough of a symbolic link: whether a missing target may be
  /// created.
  bool mayCreateTarget = false;
  /// kRefuse, and kReplace without the fallback: why.
  Refusal refusal = Refusal::kNone;

  friend bool operator==(const SavePlan& a, const SavePlan& b) {
    return a.action == b.action &&
           a.inPlaceIfReplaceFails == b.inPlaceIfReplaceFails &&
           a.mayCreateTarget == b.mayCreateTarget && a.refusal == b.refusal;
  }
};

// POSIX ------------------------------------------------------------------

/// What a first open for writing, without following a link and without
/// creating, found under the name (a link's own status for a link).
enum class PosixEntryKind : std::uint8_t {
  kNone,          ///< nothing: ENOENT
  kRegular,       ///< a regular file, open for writing
  kFifo,          ///< a FIFO with a reader, open for writing
  kSymbolicLink,  ///< the open refused to follow it
  kOther,         ///< a device or socket, open for writing
};

struct PosixEntry {
  PosixEntryKind kind = PosixEntryKind::kNone;
  std::uint32_t owner = 0;
  std::uint64_t links = 1;  ///< its number of names, for a regular file
};

/// The folder that holds the name.
struct PosixFolder {
  std::uint32_t owner = 0;
  bool sticky = false;
  bool groupWritable = false;
  bool othersWritable = false;
};

/// The plan for saving over `entry` in `folder` as user `user` (the
/// effective uid). A sticky folder that its group or everyone may write to
/// is shared: there, another user's link, file or FIFO may be a trap, and a
/// file with other names may be someone else's file linked under the name.
SavePlan planPosixSave(const PosixEntry& entry, const PosixFolder& folder,
                       std::uint32_t user);

// Windows ----------------------------------------------------------------

/// What a first open for writing, without creating, found under the name.
enum class WindowsEntryKind : std::uint8_t {
  kNone,      ///< nothing: ERROR_FILE_NOT_FOUND
  kDiskFile,  ///< a file on a volume (through any link), open for writing
  kOther,     ///< a device, pipe or console (NUL, CONOUT$, \\.\pipe\...)
};

struct WindowsEntry {
  WindowsEntryKind kind = WindowsEntryKind::kNone;
  bool readOnly = false;      ///< the read-only attribute
  bool reparsePoint = false;  ///< a symbolic link: the open is its target's
  std::uint32_t links = 1;    ///< the file's number of names
  /// Whether the open got DELETE as well (from the file's access list or the
  /// folder's FILE_DELETE_CHILD): without it no rename may replace the file.
  bool deleteGranted = true;
  /// Whether the volume keeps owners and access lists (NTFS, ReFS), which
  /// FAT32 and exFAT do not: FILE_PERSISTENT_ACLS.
  bool persistentAcls = true;
  /// Whether the file's owner is the user the program runs as: the token's
  /// user, or its default owner for new objects (an elevated
  /// administrator's is the Administrators group).
  bool ownedByUser = true;
};

/// The plan for saving over `entry` on Windows. A file that is replaced may
/// still turn out not to be replaceable as it is (no temporary can be made
/// beside it; the system refuses to give the new file the old one's owner
/// or access list; an access list all inherited from another folder, which
/// a new file here would not get): then it is written in place.
SavePlan planWindowsSave(const WindowsEntry& entry);

}  // namespace pal256
