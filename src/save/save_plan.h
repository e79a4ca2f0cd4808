// What a save does with a name, decided from plain facts about what stands
// under it: one pure function per platform, so that the decision is made in
// one place and a table of cases can test it on any system. The code that
// carries a plan out (save_file_posix.cpp, save_file_windows.cpp) asks the
// system for the facts, and for the class of a failure, and does what the
// plan says. Each rule here is one bullet of save_file.h.
#pragma once

#include <cstdint>

#include "save/save_file.h"

namespace pal256 {

/// What a save does.
enum class SaveAction : std::uint8_t {
  kCreate,        ///< a temporary file takes the name, while it is free
  kReplace,       ///< a temporary file takes the name of the old file
  kWriteInPlace,  ///< the old file itself is truncated and written
  kRefuse,        ///< nothing is written: the save fails for `refusal`
  kFail,          ///< nothing more is tried: the system's error stands
};

struct SavePlan {
  SaveAction action = SaveAction::kRefuse;
  /// kReplace: where the old file cannot be replaced as it is, it is
  /// written in place instead; if not, the save is refused for `refusal`.
  bool inPlaceIfReplaceFails = false;
  /// kRefuse, and kReplace without the fallback: why.
  Refusal refusal = Refusal::kNone;
};

/// Why a replace could not go on.
enum class ReplaceFailure : std::uint8_t {
  kNoTemporary,    ///< the folder takes no new file (access denied)
  kNotPermitted,   ///< the system refuses to give the new file the old
                   ///< one's group, attributes, owner or access list
  kListElsewhere,  ///< Windows: the old file's access list is all inherited,
                   ///< from another folder than this one passes on
  kOther,          ///< an I/O error, a full disk: the save fails
};

/// What a save that planned `plan` (kReplace) does after `failure`:
/// kWriteInPlace, kRefuse, or kFail.
SavePlan planAfterFailedReplace(const SavePlan& plan, ReplaceFailure failure);

/// What a look at the name, without following a link or reparse point,
/// found there.
enum class EntryKind : std::uint8_t {
  kNone,      ///< nothing (ENOENT, ERROR_FILE_NOT_FOUND)
  kFile,      ///< a regular file (on Windows, or a reparse point that is one:
              ///< a cloud-file placeholder, a deduplicated file)
  kNotAFile,  ///< anything else, which `what` names
};

// POSIX ------------------------------------------------------------------

struct PosixEntry {
  EntryKind kind = EntryKind::kNone;
  std::uint32_t owner = 0;
  std::uint64_t links = 1;  ///< its number of names
  /// kNotAFile: what it is (kDirectory, kSymbolicLink, kFifo, kDevice,
  /// kSocket).
  Refusal what = Refusal::kNone;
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
/// is shared: there another user's file may be a trap, and a file with
/// other names may be someone else's file linked under the name.
SavePlan planPosixSave(const PosixEntry& entry, const PosixFolder& folder,
                       std::uint32_t user);

// Windows ----------------------------------------------------------------

struct WindowsEntry {
  EntryKind kind = EntryKind::kNone;
  bool readOnly = false;    ///< the read-only attribute
  std::uint32_t links = 1;  ///< the file's number of names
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
  bool encrypted = false;   ///< FILE_ATTRIBUTE_ENCRYPTED (EFS)
  bool hasStreams = false;  ///< alternate data streams besides its bytes
  /// kNotAFile: what it is (kDirectory; kNameSurrogate, a symbolic link or
  /// junction; WSL's kFifo, kDevice, kSocket; kDevice, a device, pipe or
  /// console).
  Refusal what = Refusal::kNone;
};

/// The plan for saving over `entry` on Windows. A file that is replaced may
/// still turn out not to be replaceable as it is (no temporary can be made
/// beside it; the system refuses to give the new file the old one's owner
/// or access list; an access list all inherited from another folder, which
/// a new file here would not get): then it is written in place.
SavePlan planWindowsSave(const WindowsEntry& entry);

}  // namespace pal256
