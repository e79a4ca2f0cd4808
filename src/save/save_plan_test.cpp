// The save's decision, from plain facts: every rule of save_file.h, for
// POSIX and for Windows, on any system, with no file touched.
#include "save/save_plan.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace pal256 {
namespace {

constexpr std::uint32_t kUser = 1000;
constexpr std::uint32_t kOther = 1001;
constexpr std::uint32_t kRoot = 0;

// Folders, by owner and mode.
constexpr PosixFolder kOwnFolder{kUser, false, false, false};
constexpr PosixFolder kGroupFolder{kOther, false, true, false};   // 0775
constexpr PosixFolder kTmp{kRoot, true, true, true};              // 1777
constexpr PosixFolder kGroupShared{kRoot, true, true, false};     // 1770
constexpr PosixFolder kStickyPrivate{kRoot, true, false, false};  // 1755

constexpr SavePlan plan(SaveAction action, bool inPlaceIfReplaceFails = false,
                        Refusal refusal = Refusal::kNone) {
  SavePlan p;
  p.action = action;
  p.inPlaceIfReplaceFails = inPlaceIfReplaceFails;
  p.refusal = refusal;
  return p;
}

constexpr SavePlan refusal(Refusal why) {
  return plan(SaveAction::kRefuse, false, why);
}

constexpr SavePlan kCreate = plan(SaveAction::kCreate);
constexpr SavePlan kReplaceOrInPlace = plan(SaveAction::kReplace, true);
constexpr SavePlan kReplaceOrRefuse =
    plan(SaveAction::kReplace, false, Refusal::kLinkedFileInSharedFolder);
constexpr SavePlan kInPlace = plan(SaveAction::kWriteInPlace);
constexpr SavePlan kFail = plan(SaveAction::kFail);
constexpr SavePlan kRefuseOthers = refusal(Refusal::kOthersEntryInSharedFolder);
constexpr SavePlan kRefuseLinked = refusal(Refusal::kLinkedFileInSharedFolder);

void expectPlan(const SavePlan& got, const SavePlan& expected) {
  EXPECT_EQ(static_cast<int>(got.action), static_cast<int>(expected.action));
  EXPECT_EQ(static_cast<int>(got.refusal), static_cast<int>(expected.refusal));
  EXPECT_EQ(got.inPlaceIfReplaceFails, expected.inPlaceIfReplaceFails);
}

TEST(SavePlanTest, PosixDecidesByEntryFolderAndUser) {
  using K = EntryKind;
  struct Case {
    const char* what;
    PosixEntry entry;
    PosixFolder folder;
    SavePlan expected;
  };
  const Case cases[] = {
      {"a new name", {K::kNone, 0, 0}, kOwnFolder, kCreate},
      {"a new name in /tmp", {K::kNone, 0, 0}, kTmp, kCreate},
      {"own file", {K::kFile, kUser, 1}, kOwnFolder, kReplaceOrInPlace},
      {"own file in /tmp", {K::kFile, kUser, 1}, kTmp, kReplaceOrInPlace},
      {"own file with other names", {K::kFile, kUser, 2}, kOwnFolder, kInPlace},
      {"own file with other names in /tmp",
       {K::kFile, kUser, 2},
       kTmp,
       kReplaceOrRefuse},
      {"own file with other names in a group-shared sticky folder",
       {K::kFile, kUser, 3},
       kGroupShared,
       kReplaceOrRefuse},
      {"own file with other names, sticky but shared with nobody",
       {K::kFile, kUser, 2},
       kStickyPrivate,
       kInPlace},
      {"another user's file", {K::kFile, kOther, 1}, kOwnFolder, kInPlace},
      {"another user's file in a group folder, not sticky",
       {K::kFile, kRoot, 1},
       kGroupFolder,
       kInPlace},
      {"another user's file in /tmp",
       {K::kFile, kOther, 1},
       kTmp,
       kRefuseOthers},
      {"another member's file in a group-shared sticky folder",
       {K::kFile, kOther, 1},
       kGroupShared,
       kRefuseOthers},
      {"the folder owner's file in /tmp", {K::kFile, kRoot, 1}, kTmp, kInPlace},
      {"the folder owner's file with other names in /tmp",
       {K::kFile, kRoot, 2},
       kTmp,
       kRefuseLinked},
      // Whatever is not a regular file is refused, whoever owns it and
      // wherever it stands: a link is never followed.
      {"a directory",
       {K::kNotAFile, kUser, 2, Refusal::kDirectory},
       kOwnFolder,
       refusal(Refusal::kDirectory)},
      {"own FIFO",
       {K::kNotAFile, kUser, 1, Refusal::kFifo},
       kOwnFolder,
       refusal(Refusal::kFifo)},
      {"another user's FIFO in /tmp",
       {K::kNotAFile, kOther, 1, Refusal::kFifo},
       kTmp,
       refusal(Refusal::kFifo)},
      {"the folder owner's FIFO in /tmp",
       {K::kNotAFile, kRoot, 1, Refusal::kFifo},
       kTmp,
       refusal(Refusal::kFifo)},
      {"a device",
       {K::kNotAFile, kRoot, 1, Refusal::kDevice},
       kOwnFolder,
       refusal(Refusal::kDevice)},
      {"a socket",
       {K::kNotAFile, kUser, 1, Refusal::kSocket},
       kOwnFolder,
       refusal(Refusal::kSocket)},
      {"own link",
       {K::kNotAFile, kUser, 1, Refusal::kSymbolicLink},
       kOwnFolder,
       refusal(Refusal::kSymbolicLink)},
      {"own link in /tmp",
       {K::kNotAFile, kUser, 1, Refusal::kSymbolicLink},
       kTmp,
       refusal(Refusal::kSymbolicLink)},
      {"another user's link",
       {K::kNotAFile, kOther, 1, Refusal::kSymbolicLink},
       kOwnFolder,
       refusal(Refusal::kSymbolicLink)},
      {"another member's link in a group-shared sticky folder",
       {K::kNotAFile, kOther, 1, Refusal::kSymbolicLink},
       kGroupShared,
       refusal(Refusal::kSymbolicLink)},
      {"the folder owner's link in /tmp",
       {K::kNotAFile, kRoot, 1, Refusal::kSymbolicLink},
       kTmp,
       refusal(Refusal::kSymbolicLink)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expectPlan(planPosixSave(c.entry, c.folder, kUser), c.expected);
  }
}

// Root is a user like any other here: its own file, linked into /tmp under
// the name, is replaced, not written through the link.
TEST(SavePlanTest, PosixRootGetsNoExceptionInSharedFolders) {
  expectPlan(planPosixSave({EntryKind::kFile, kRoot, 2}, kTmp, kRoot),
             kReplaceOrRefuse);
  expectPlan(planPosixSave({EntryKind::kFile, kUser, 1}, kTmp, kRoot),
             kRefuseOthers);
}

// What a replace that could not go on does instead, for each plan that
// replaces, on either platform.
TEST(SavePlanTest, FailedReplaceWritesInPlaceRefusesOrFails) {
  using F = ReplaceFailure;
  struct Case {
    const char* what;
    SavePlan plan;
    ReplaceFailure failure;
    SavePlan expected;
  };
  const Case cases[] = {
      {"own file, folder takes no new file", kReplaceOrInPlace, F::kNoTemporary,
       kInPlace},
      {"own file, group or attribute not permitted", kReplaceOrInPlace,
       F::kNotPermitted, kInPlace},
      {"own file, access list inherited elsewhere", kReplaceOrInPlace,
       F::kListElsewhere, kInPlace},
      {"own file, I/O error", kReplaceOrInPlace, F::kOther, kFail},
      {"linked file in /tmp, no new file", kReplaceOrRefuse, F::kNoTemporary,
       kRefuseLinked},
      {"linked file in /tmp, not permitted", kReplaceOrRefuse, F::kNotPermitted,
       kRefuseLinked},
      {"linked file in /tmp, I/O error", kReplaceOrRefuse, F::kOther, kFail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expectPlan(planAfterFailedReplace(c.plan, c.failure), c.expected);
  }
}

TEST(SavePlanTest, WindowsDecidesByWhatTheLookFound) {
  using K = EntryKind;
  // A file of the user's own with one name, on NTFS, that the user may
  // delete: what each case changes.
  const WindowsEntry kOwnFile{K::kFile, false, 1,     true,
                              true,     true,  false, false};
  const auto with = [&kOwnFile](auto change) {
    WindowsEntry entry = kOwnFile;
    change(entry);
    return entry;
  };
  const auto notAFile = [&with](Refusal what) {
    return with([what](WindowsEntry& e) {
      e.kind = K::kNotAFile;
      e.what = what;
    });
  };
  struct Case {
    const char* what;
    WindowsEntry entry;
    SavePlan expected;
  };
  const Case cases[] = {
      {"a new name", with([](WindowsEntry& e) { e.kind = K::kNone; }), kCreate},
      {"own file", kOwnFile, kReplaceOrInPlace},
      {"read-only", with([](WindowsEntry& e) { e.readOnly = true; }),
       refusal(Refusal::kNone)},
      {"a file with other names", with([](WindowsEntry& e) { e.links = 2; }),
       kInPlace},
      {"writable but not deletable",
       with([](WindowsEntry& e) { e.deleteGranted = false; }), kInPlace},
      {"another user's file",
       with([](WindowsEntry& e) { e.ownedByUser = false; }), kInPlace},
      {"on FAT32 or exFAT, which keep no owner", with([](WindowsEntry& e) {
         e.persistentAcls = false;
         e.ownedByUser = false;
       }),
       kReplaceOrInPlace},
      {"on FAT32, with other names", with([](WindowsEntry& e) {
         e.persistentAcls = false;
         e.links = 2;
       }),
       kInPlace},
      {"encrypted (EFS)", with([](WindowsEntry& e) { e.encrypted = true; }),
       kInPlace},
      {"with alternate data streams",
       with([](WindowsEntry& e) { e.hasStreams = true; }), kInPlace},
      {"a directory", notAFile(Refusal::kDirectory),
       refusal(Refusal::kDirectory)},
      {"a symbolic link or junction", notAFile(Refusal::kNameSurrogate),
       refusal(Refusal::kNameSurrogate)},
      {"WSL's FIFO", notAFile(Refusal::kFifo), refusal(Refusal::kFifo)},
      {"WSL's device", notAFile(Refusal::kDevice), refusal(Refusal::kDevice)},
      {"WSL's socket", notAFile(Refusal::kSocket), refusal(Refusal::kSocket)},
      {"a device or pipe", notAFile(Refusal::kDevice),
       refusal(Refusal::kDevice)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expectPlan(planWindowsSave(c.entry), c.expected);
  }
}

// A refusal for what stands under the name says so alone; the others
// gloss the system's text.
TEST(SavePlanTest, EveryRefusalSaysWhy) {
  EXPECT_EQ(refusalText(Refusal::kNone), nullptr);
  EXPECT_EQ(refusalText(Refusal::kDirectory), nullptr);
  for (const Refusal kind :
       {Refusal::kSymbolicLink, Refusal::kNameSurrogate, Refusal::kFifo,
        Refusal::kDevice, Refusal::kSocket}) {
    ASSERT_NE(refusalText(kind), nullptr);
    EXPECT_TRUE(refusalSaysAll(kind));
    EXPECT_NE(std::string(refusalText(kind)).find("regular files only"),
              std::string::npos);
  }
  for (const Refusal gloss :
       {Refusal::kOthersEntryInSharedFolder, Refusal::kLinkedFileInSharedFolder,
        Refusal::kNameKeptChanging}) {
    ASSERT_NE(refusalText(gloss), nullptr);
    EXPECT_FALSE(refusalSaysAll(gloss));
  }
}

}  // namespace
}  // namespace pal256
