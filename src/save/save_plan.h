// What a save does with a name, decided from plain facts about what stands
// under it: one pure function per platform, so that a table of cases can
// test every decision on any system. save_driver.h carries a plan out.
#pragma once

#include <cstdint>

namespace pal256 {

/// What a save does.
enum class SaveAction : std::uint8_t {
  kCreate,        ///< a new file takes the name, while it is free
  kReplace,       ///< a new file takes the name of the old one
  kWriteInPlace,  ///< the old file itself is emptied and written
  kRefuse,        ///< nothing is written, for `reason`
};

struct SavePlan {
  SaveAction action = SaveAction::kRefuse;
  /// kReplace: what is done where the system does not permit the new file
  /// to be made or to get what the old one has: kWriteInPlace or kRefuse.
  SaveAction ifNotPermitted = SaveAction::kRefuse;
  /// kRefuse, and a kReplace that refuses: why, in words for the user.
  const char* reason = nullptr;
};

/// The words of each refusal.
inline constexpr const char* kIsDirectory =
    "it is a directory (pal256 writes regular files only)";
inline constexpr const char* kIsSymbolicLink =
    "it is a symbolic link (pal256 writes regular files only)";
inline constexpr const char* kIsNameSurrogate =
    "it is a symbolic link or junction (pal256 writes regular files only)";
inline constexpr const char* kIsFifo =
    "it is a FIFO (pal256 writes regular files only)";
inline constexpr const char* kIsDevice =
    "it is a device (pal256 writes regular files only)";
inline constexpr const char* kIsSocket =
    "it is a socket (pal256 writes regular files only)";
inline constexpr const char* kIsWriteProtected = "it is write-protected";
inline constexpr const char* kIsOthersInSharedFolder =
    "it is another user's file in a shared folder";
inline constexpr const char* kIsLinkedInSharedFolder =
    "it has other names, in a folder that others may write";
inline constexpr const char* kNameKeptChanging =
    "other programs kept changing the name";

/// What a look at the name (without following a link or reparse point), or
/// the file opened under it, is.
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
  std::uint32_t mode = 0644;
  const char* what = nullptr;  ///< kNotAFile: the refusal that names it
};

/// The folder that holds the name.
struct PosixFolder {
  std::uint32_t owner = 0;
  bool sticky = false;
  bool groupOrAllMayWrite = false;  ///< its group or everyone may write it
};

/// The plan for saving over `entry` in `folder` as user `user` (the
/// effective uid). Others may write a folder that its group or everyone
/// may write, or that another user owns:
/// - nothing: create; not a regular file: refuse, saying what it is;
/// - no write bit (for the owner, where it is the user's): refuse;
/// - in a sticky folder others may write, a file of neither the user nor the
///   folder's owner: refuse (it may be a trap);
/// - in a folder others may write, a file with other names (which anyone
///   may have linked there): replace the user's own, else refuse;
/// - another user's file, or one with other names: write in place;
/// - the user's own file with one name: replace, else write in place.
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
  /// Whether the folder that holds the name is the user's, as `ownedByUser`
  /// says of the file; asked only of a file with other names.
  bool folderOwnedByUser = true;
  bool encrypted = false;      ///< FILE_ATTRIBUTE_ENCRYPTED (EFS)
  bool hasStreams = false;     ///< alternate data streams besides its bytes
  const char* what = nullptr;  ///< kNotAFile: the refusal that names it
};

/// The plan for saving over `entry` on Windows: nothing, create; not a
/// file, or read-only, refuse; in a folder another user owns, a file with
/// other names: replace the user's own, unless a new file would lose what
/// it has, else refuse; a file with other names, one the user may not
/// delete, another user's, an encrypted one or one with alternate streams:
/// write in place (a new file would lose what it has); else replace, or
/// write in place where that is not permitted.
SavePlan planWindowsSave(const WindowsEntry& entry);

}  // namespace pal256
