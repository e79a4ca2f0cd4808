// The save's decisions, from plain facts: pure, and built on every
// platform, so that every table of cases runs everywhere.
#include "save/save_plan.h"

namespace pal256 {
namespace {

constexpr SavePlan refuse(const char* why) {
  return SavePlan{SaveAction::kRefuse, SaveAction::kRefuse, why};
}

constexpr SavePlan act(SaveAction action) {
  return SavePlan{action, SaveAction::kRefuse, nullptr};
}

constexpr SavePlan replaceElse(SaveAction ifNotPermitted,
                               const char* why = nullptr) {
  return SavePlan{SaveAction::kReplace, ifNotPermitted, why};
}

}  // namespace

SavePlan planPosixSave(const PosixEntry& entry, const PosixFolder& folder,
                       std::uint32_t user) {
  // Regular files only: anything else is refused, whoever owns it, and a
  // link is never followed.
  if (entry.kind != EntryKind::kFile) {
    return entry.kind == EntryKind::kNone ? act(SaveAction::kCreate)
                                          : refuse(entry.what);
  }
  const bool own = entry.owner == user;
  // Its owner may write any folder, and link anything there.
  const bool othersMayWrite = folder.groupOrAllMayWrite || folder.owner != user;
  // Taking the write bits away (the owner's, from the owner) keeps a file,
  // for root too, whom the system would let write it.
  if ((entry.mode & (own ? 0200U : 0222U)) == 0) {
    return refuse(kIsWriteProtected);
  }
  // Linux's protected_regular=2 reaches: a sticky folder that more than its
  // owner may write to.
  if (folder.sticky && othersMayWrite && !own && entry.owner != folder.owner) {
    return refuse(kIsOthersInSharedFolder);
  }
  const bool linked = entry.links > 1;
  if (othersMayWrite && linked) {
    // Anyone who may write here may have linked a file of the user's under
    // this name: writing it in place would overwrite that file. The user's
    // own is replaced, which leaves the other names' file as it was.
    return own ? replaceElse(SaveAction::kRefuse, kIsLinkedInSharedFolder)
               : refuse(kIsLinkedInSharedFolder);
  }
  // Renaming over another user's file would take it from its owner, over
  // one with other names split its names.
  return !own || linked ? act(SaveAction::kWriteInPlace)
                        : replaceElse(SaveAction::kWriteInPlace);
}

SavePlan planWindowsSave(const WindowsEntry& entry) {
  if (entry.kind != EntryKind::kFile) {
    return entry.kind == EntryKind::kNone ? act(SaveAction::kCreate)
                                          : refuse(entry.what);
  }
  if (entry.readOnly) {
    return refuse(kIsWriteProtected);
  }
  // Kept what they are: a file with other names (they would keep the old
  // bytes), a file the user may write but not delete, another user's file,
  // which a new file would take from its owner, an encrypted file, which a
  // new one would not be, and one with alternate data streams, which a new
  // one would not have. A volume without owners has no other user's files.
  const bool anotherUsers = entry.persistentAcls && !entry.ownedByUser;
  const bool keepsMore = entry.encrypted || entry.hasStreams;
  if (entry.links != 1 && !entry.folderOwnedByUser) {
    // Its owner may have linked any file of the user's under the name.
    return entry.ownedByUser && !keepsMore
               ? replaceElse(SaveAction::kRefuse, kIsLinkedInSharedFolder)
               : refuse(kIsLinkedInSharedFolder);
  }
  const bool keptInPlace =
      entry.links != 1 || !entry.deleteGranted || anotherUsers || keepsMore;
  return keptInPlace ? act(SaveAction::kWriteInPlace)
                     : replaceElse(SaveAction::kWriteInPlace);
}

}  // namespace pal256
