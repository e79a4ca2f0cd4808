// The save's decisions: what to do with a name, from what stands under it
// (and, on POSIX, in what folder); and what a replace that failed does
// instead. Pure, and built on every platform, so that every table of cases
// runs everywhere.
#include "save/save_plan.h"

namespace pal256 {
namespace {

constexpr SavePlan refuse(Refusal why) {
  SavePlan plan;
  plan.action = SaveAction::kRefuse;
  plan.refusal = why;
  return plan;
}

constexpr SavePlan act(SaveAction action) {
  SavePlan plan;
  plan.action = action;
  return plan;
}

}  // namespace

SavePlan planAfterFailedReplace(const SavePlan& plan, ReplaceFailure failure) {
  if (failure == ReplaceFailure::kOther) {
    return act(SaveAction::kFail);
  }
  // The old file cannot be replaced by one that looks the same; writing it
  // in place keeps everything it has, where that is safe.
  return plan.inPlaceIfReplaceFails ? act(SaveAction::kWriteInPlace)
                                    : refuse(plan.refusal);
}

SavePlan planPosixSave(const PosixEntry& entry, const PosixFolder& folder,
                       std::uint32_t user) {
  // Regular files only: anything else is refused, whoever owns it, and a
  // link is never followed.
  if (entry.kind != EntryKind::kFile) {
    return entry.kind == EntryKind::kNone ? act(SaveAction::kCreate)
                                          : refuse(entry.what);
  }
  // Linux's protected_regular=2 reaches: a sticky folder that more than its
  // owner may write to.
  const bool shared =
      folder.sticky && (folder.groupWritable || folder.othersWritable);
  const bool own = entry.owner == user;
  if (shared && !own && entry.owner != folder.owner) {
    return refuse(Refusal::kOthersEntryInSharedFolder);
  }
  const bool linked = entry.links > 1;
  if (shared && linked) {
    // Anyone may have linked a file of the user's under this name: writing
    // it in place would overwrite that file. The user's own is replaced,
    // which leaves the other names' file as it was; nothing else is safe.
    if (!own) {
      return refuse(Refusal::kLinkedFileInSharedFolder);
    }
    SavePlan plan = act(SaveAction::kReplace);
    plan.refusal = Refusal::kLinkedFileInSharedFolder;
    return plan;
  }
  if (!own || linked) {
    // Renaming over it would take it from its owner or split its names.
    return act(SaveAction::kWriteInPlace);
  }
  SavePlan plan = act(SaveAction::kReplace);
  plan.inPlaceIfReplaceFails = true;
  return plan;
}

SavePlan planWindowsSave(const WindowsEntry& entry) {
  if (entry.kind != EntryKind::kFile) {
    return entry.kind == EntryKind::kNone ? act(SaveAction::kCreate)
                                          : refuse(entry.what);
  }
  if (entry.readOnly) {
    // Windows refuses to open such a file for writing; Wine run as root
    // does not, so the attribute itself is asked.
    return refuse(Refusal::kNone);
  }
  // Kept what they are: a file with other names (they would keep the old
  // bytes), a file the user may write but not delete, another user's file,
  // which a new file would take from its owner, an encrypted file, which a
  // new one would not be, and one with alternate data streams, which a new
  // one would not have. A volume without owners has no other user's files.
  const bool anotherUsers = entry.persistentAcls && !entry.ownedByUser;
  if (entry.links != 1 || !entry.deleteGranted || anotherUsers ||
      entry.encrypted || entry.hasStreams) {
    return act(SaveAction::kWriteInPlace);
  }
  SavePlan plan = act(SaveAction::kReplace);
  plan.inPlaceIfReplaceFails = true;
  return plan;
}

}  // namespace pal256
