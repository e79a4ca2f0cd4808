// The POSIX save's decision: what to do with a name, from what stands under
// it and in what folder.
#include "palette_files/save_plan.h"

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

SavePlan planPosixSave(const PosixEntry& entry, const PosixFolder& folder,
                       std::uint32_t user) {
  // Linux's protected_regular=2 and protected_fifos=2 reach: a sticky folder
  // that more than its owner may write to. Its protected_symlinks guards
  // only folders that everyone may write to; links are held to the same
  // rule here, which refuses a little more than the kernel would.
  const bool shared =
      folder.sticky && (folder.groupWritable || folder.othersWritable);
  const bool own = entry.owner == user;
  const bool trusted = own || entry.owner == folder.owner;

  switch (entry.kind) {
    case PosixEntryKind::kNone:
      return act(SaveAction::kCreate);
    case PosixEntryKind::kOther:
      return act(SaveAction::kWriteThrough);
    case PosixEntryKind::kFifo:
      return shared && !trusted ? refuse(Refusal::kOthersEntryInSharedFolder)
                                : act(SaveAction::kWriteThrough);
    case PosixEntryKind::kSymbolicLink: {
      if (shared && !trusted) {
        return refuse(Refusal::kOthersEntryInSharedFolder);
      }
      // Another user's dangling link points where that user chose.
      SavePlan plan = act(SaveAction::kWriteThrough);
      plan.mayCreateTarget = own;
      return plan;
    }
    case PosixEntryKind::kRegular:
      break;
  }

  if (shared && !trusted) {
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

}  // namespace pal256
