// The save's decision, from plain facts: every rule of save_file.h, for
// POSIX and for Windows, on any system, with no file touched.
#include "palette_files/save_plan.h"

#include <gtest/gtest.h>

#include <string>

namespace pal256 {
namespace {

// Checks the save planners as plain functions: tables pair the facts about an entry with the whole
// plan expected, and a loop feeds each row to planPosixSave or planWindowsSave and compares the
// result. The expected plans are named constants built by one helper, so a row reads as facts and
// outcome. The POSIX rows vary entry, folder and owner for one fixed user, with root tried
// separately; the Windows rows start from one replaceable file and change a fact or two. A last
// test covers the words that explain a refusal.
constexpr std::uint32_t kUser = 1000;
// Must differ from both kUser and kRoot: in a folder root owns, 1001 then matches neither the
// saving user nor the folder's owner, which is what makes an entry untrusted.
constexpr std::uint32_t kOther = 1001;
constexpr std::uint32_t kRoot = 0;

// Folders, by owner and mode.
constexpr PosixFolder kOwnFolder{kUser, false, false, false};
// Owned by kOther so that root's file in it is untrusted; only the missing sticky bit keeps the
// plan from being a refusal.
constexpr PosixFolder kGroupFolder{kOther, false, true, false};   // 0775
constexpr PosixFolder kTmp{kRoot, true, true, true};              // 1777
// Not writable by everyone, so the group bit alone has to make the folder count as shared.
constexpr PosixFolder kGroupShared{kRoot, true, true, false};     // 1770
// The sticky bit without group or other write access must not count as shared.
constexpr PosixFolder kStickyPrivate{kRoot, true, false, false};  // 1755

// The defaults repeat those of SavePlan, so a constant spells out only what its plan sets beyond
// the action.
constexpr SavePlan plan(SaveAction action, bool inPlaceIfReplaceFails = false,
                        bool mayCreateTarget = false,
                        Refusal refusal = Refusal::kNone) {
  SavePlan p;
  p.action = action;
  p.inPlaceIfReplaceFails = inPlaceIfReplaceFails;
  p.mayCreateTarget = mayCreateTarget;
  p.refusal = refusal;
  return p;
}

constexpr SavePlan kCreate = plan(SaveAction::kCreate);
constexpr SavePlan kReplaceOrInPlace = plan(SaveAction::kReplace, true);
// The refusal is set although the action is a replacement: it is the reason to report if the
// replacement fails, since writing in place is ruled out.
constexpr SavePlan kReplaceOrRefuse = plan(SaveAction::kReplace, false, false,
                                           Refusal::kLinkedFileInSharedFolder);
constexpr SavePlan kInPlace = plan(SaveAction::kWriteInPlace);
constexpr SavePlan kThrough = plan(SaveAction::kWriteThrough);
constexpr SavePlan kThroughCreating =
    plan(SaveAction::kWriteThrough, false, true);
constexpr SavePlan kRefuseOthers = plan(SaveAction::kRefuse, false, false,
                                        Refusal::kOthersEntryInSharedFolder);
constexpr SavePlan kRefuseLinked =
    plan(SaveAction::kRefuse, false, false, Refusal::kLinkedFileInSharedFolder);

// Two names are close here: K::kOther is a kind of entry, plain kOther is the uid 1001.
TEST(SavePlanTest, PosixDecidesByEntryFolderAndUser) {
  using K = PosixEntryKind;
  struct Case {
    const char* what;
    PosixEntry entry;
    PosixFolder folder;
    SavePlan expected;
  };
  // An absent entry has owner 0 and 0 links, which the planner never weighs because kNone returns
  // first. For root's file with 2 names in /tmp, the owner matches the folder's, so the first
  // refusal is passed; the file is shared, linked and not the user's own, which gives
  // kRefuseLinked.
  const Case cases[] = {
      {"a new name", {K::kNone, 0, 0}, kOwnFolder, kCreate},
      {"a new name in /tmp", {K::kNone, 0, 0}, kTmp, kCreate},
      {"own file", {K::kRegular, kUser, 1}, kOwnFolder, kReplaceOrInPlace},
      {"own file in /tmp", {K::kRegular, kUser, 1}, kTmp, kReplaceOrInPlace},
      {"own file with other names",
       {K::kRegular, kUser, 2},
       kOwnFolder,
       kInPlace},
      {"own file with other names in /tmp",
       {K::kRegular, kUser, 2},
       kTmp,
       kReplaceOrRefuse},
      {"own file with other names in a group-shared sticky folder",
       {K::kRegular, kUser, 3},
       kGroupShared,
       kReplaceOrRefuse},
      {"own file with other names, sticky but shared with nobody",
       {K::kRegular, kUser, 2},
       kStickyPrivate,
       kInPlace},
      {"another user's file", {K::kRegular, kOther, 1}, kOwnFolder, kInPlace},
      {"another user's file in a group folder, not sticky",
       {K::kRegular, kRoot, 1},
       kGroupFolder,
       kInPlace},
      {"another user's file in /tmp",
       {K::kRegular, kOther, 1},
       kTmp,
       kRefuseOthers},
      {"another member's file in a group-shared sticky folder",
       {K::kRegular, kOther, 1},
       kGroupShared,
       kRefuseOthers},
      {"the folder owner's file in /tmp",
       {K::kRegular, kRoot, 1},
       kTmp,
       kInPlace},
      {"the folder owner's file with other names in /tmp",
       {K::kRegular, kRoot, 2},
       kTmp,
       kRefuseLinked},
      {"own FIFO in /tmp", {K::kFifo, kUser, 1}, kTmp, kThrough},
      {"another user's FIFO", {K::kFifo, kOther, 1}, kOwnFolder, kThrough},
      {"another user's FIFO in /tmp",
       {K::kFifo, kOther, 1},
       kTmp,
       kRefuseOthers},
      {"another member's FIFO in a group-shared sticky folder",
       {K::kFifo, kOther, 1},
       kGroupShared,
       kRefuseOthers},
      {"the folder owner's FIFO in /tmp", {K::kFifo, kRoot, 1}, kTmp, kThrough},
      {"a device", {K::kOther, kRoot, 1}, kOwnFolder, kThrough},
      {"a device in /tmp", {K::kOther, kOther, 1}, kTmp, kThrough},
      {"own link", {K::kSymbolicLink, kUser, 1}, kOwnFolder, kThroughCreating},
      {"own link in /tmp",
       {K::kSymbolicLink, kUser, 1},
       kTmp,
       kThroughCreating},
      {"another user's link",
       {K::kSymbolicLink, kOther, 1},
       kOwnFolder,
       kThrough},
      {"another user's link in /tmp",
       {K::kSymbolicLink, kOther, 1},
       kTmp,
       kRefuseOthers},
      {"another member's link in a group-shared sticky folder",
       {K::kSymbolicLink, kOther, 1},
       kGroupShared,
       kRefuseOthers},
      {"the folder owner's link in /tmp",
       {K::kSymbolicLink, kRoot, 1},
       kTmp,
       kThrough},
  };
  for (const Case& c : cases) {
    // Adds the row's name to a failure message; the EXPECT checks do not stop the loop, so later
    // rows still run.
    SCOPED_TRACE(c.what);
    const SavePlan got = planPosixSave(c.entry, c.folder, kUser);
    // Compared as a number first, because SavePlan has no printer and a mismatch of the whole
    // struct would show only raw bytes.
    EXPECT_EQ(static_cast<int>(got.action),
              static_cast<int>(c.expected.action));
    EXPECT_EQ(got, c.expected);
  }
}

// Root is a user like any other here: its own file, linked into /tmp under
// the name, is replaced, not written through the link.
TEST(SavePlanTest, PosixRootGetsNoExceptionInSharedFolders) {
  EXPECT_EQ(planPosixSave({PosixEntryKind::kRegular, kRoot, 2}, kTmp, kRoot),
            kReplaceOrRefuse);
  // Owner 1000 is neither the saving user 0 nor the folder's owner 0, so the file is refused even
  // to root.
  EXPECT_EQ(planPosixSave({PosixEntryKind::kRegular, kUser, 1}, kTmp, kRoot),
            kRefuseOthers);
}

TEST(SavePlanTest, WindowsDecidesByWhatTheOpenFound) {
  // A read-only refusal carries Refusal::kNone, as the planner sets only the action for it.
  const SavePlan kRefuseReadOnly = plan(SaveAction::kRefuse);
  // A file of the user's own with one name, on NTFS, that the user may
  // delete: what each case changes.
  const WindowsEntry kOwnFile{
      WindowsEntryKind::kDiskFile, false, false, 1, true, true, true};
  // Takes any callable, since each row's lambda has its own type, and edits a copy, so one row's
  // change cannot leak into the next.
  const auto with = [&kOwnFile](auto change) {
    WindowsEntry entry = kOwnFile;
    change(entry);
    return entry;
  };
  struct Case {
    const char* what;
    WindowsEntry entry;
    SavePlan expected;
  };
  const Case cases[] = {
      {"a new name",
       with([](WindowsEntry& e) { e.kind = WindowsEntryKind::kNone; }),
       kCreate},
      {"own file", kOwnFile, kReplaceOrInPlace},
      {"read-only", with([](WindowsEntry& e) { e.readOnly = true; }),
       kRefuseReadOnly},
      {"a symbolic link", with([](WindowsEntry& e) { e.reparsePoint = true; }),
       kInPlace},
      {"a file with other names", with([](WindowsEntry& e) { e.links = 2; }),
       kInPlace},
      {"writable but not deletable",
       with([](WindowsEntry& e) { e.deleteGranted = false; }), kInPlace},
      {"another user's file",
       with([](WindowsEntry& e) { e.ownedByUser = false; }), kInPlace},
      {"on FAT32 or exFAT, which keep no owner", with([](WindowsEntry& e) {
         // With no access lists kept, ownedByUser = false must not count as another user's file,
         // so the plan stays a replacement.
         e.persistentAcls = false;
         e.ownedByUser = false;
       }),
       kReplaceOrInPlace},
      {"on FAT32, with other names", with([](WindowsEntry& e) {
         // Other names still matter on such a volume: 2 links alone lead to writing in place.
         e.persistentAcls = false;
         e.links = 2;
       }),
       kInPlace},
      {"a device or pipe",
       with([](WindowsEntry& e) { e.kind = WindowsEntryKind::kOther; }),
       kThrough},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SavePlan got = planWindowsSave(c.entry);
    EXPECT_EQ(static_cast<int>(got.action),
              static_cast<int>(c.expected.action));
    EXPECT_EQ(got, c.expected);
  }
}

// The list of reasons is written out by hand, so a new Refusal value is tested only once it is
// added here.
TEST(SavePlanTest, EveryRefusalSaysWhy) {
  EXPECT_EQ(refusalText(Refusal::kNone), nullptr);
  for (const Refusal refusal : {Refusal::kOthersEntryInSharedFolder,
                                Refusal::kLinkedFileInSharedFolder}) {
    // Has to be an ASSERT: the next line builds a std::string from the pointer, which is undefined
    // for null.
    ASSERT_NE(refusalText(refusal), nullptr);
    EXPECT_NE(std::string(refusalText(refusal)).find("shared folder"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace pal256
