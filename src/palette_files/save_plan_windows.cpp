// The Windows save's decision: what to do with a name, from what the first
// open found there.
#include "palette_files/save_plan.h"

namespace pal256 {

SavePlan planWindowsSave(const WindowsEntry& entry) {
  SavePlan plan;
  switch (entry.kind) {
    case WindowsEntryKind::kNone:
      plan.action = SaveAction::kCreate;
      return plan;
    case WindowsEntryKind::kOther:
      plan.action = SaveAction::kWriteThrough;
      return plan;
    case WindowsEntryKind::kDiskFile:
      break;
  }
  if (entry.readOnly) {
    // Windows refuses to open such a file for writing; Wine run as root
    // does not, so the attribute itself is asked.
    plan.action = SaveAction::kRefuse;
    return plan;
  }
  // Kept what they are: a link (the rename would put a file in its place),
  // a file with other names (they would keep the old bytes), a file the
  // user may write but not delete, and another user's file, which a new
  // file would take from its owner. A volume without owners has no other
  // user's files.
  const bool anotherUsers = entry.persistentAcls && !entry.ownedByUser;
  if (entry.reparsePoint || entry.links != 1 || !entry.deleteGranted ||
      anotherUsers) {
    plan.action = SaveAction::kWriteInPlace;
    return plan;
  }
  plan.action = SaveAction::kReplace;
  plan.inPlaceIfReplaceFails = true;
  return plan;
}

}  // namespace pal256
