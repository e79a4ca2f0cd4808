// The save's decisions, from plain facts: every rule, for POSIX and for
// Windows, on any system, with no file touched.
#include "save/save_plan.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace pal256 {
namespace {

constexpr std::uint32_t kUser = 1000;
constexpr std::uint32_t kOther = 1001;
constexpr std::uint32_t kThird = 1002;
constexpr std::uint32_t kRoot = 0;

// Folders, by owner, sticky bit, and whether its group or all may write.
constexpr PosixFolder kOwnFolder{kUser, false, false};      // 0755
constexpr PosixFolder kOthersFolder{kOther, false, false};  // 0755
constexpr PosixFolder kGroupFolder{kOther, false, true};    // 0775, 2775
constexpr PosixFolder kOpenFolder{kOther, false, true};     // 0777
constexpr PosixFolder kTmp{kRoot, true, true};              // 1777
constexpr PosixFolder kGroupShared{kRoot, true, true};      // 1770
constexpr PosixFolder kStickyPrivate{kUser, true, false};   // 1755
constexpr PosixFolder kOthersSticky{kOther, true, false};   // 1755

// Leaves ifNotPermitted at its default, so a refusal differs from another only in its words.
constexpr SavePlan refusal(const char* why) {
  return SavePlan{SaveAction::kRefuse, SaveAction::kRefuse, why};
}

// The reason stays null here, and expectPlan compares it, so a plan that creates a file but also
// carries words fails the test.
constexpr SavePlan kCreate{SaveAction::kCreate};
// No reason is expected with this fallback, because writing in place leaves nothing to explain to
// the user.
constexpr SavePlan kReplaceOrInPlace{SaveAction::kReplace,
                                     SaveAction::kWriteInPlace};
// Carries a reason although its action is to replace: if the system does not permit that, the save
// ends in a refusal, and these are the words the user then gets.
constexpr SavePlan kReplaceOrRefuse{SaveAction::kReplace, SaveAction::kRefuse,
                                    kIsLinkedInSharedFolder};
constexpr SavePlan kInPlace{SaveAction::kWriteInPlace};
constexpr SavePlan kRefuseOthers = refusal(kIsOthersInSharedFolder);
constexpr SavePlan kRefuseLinked = refusal(kIsLinkedInSharedFolder);
constexpr SavePlan kRefuseProtected = refusal(kIsWriteProtected);

// Compares two plans by what counts in them. ifNotPermitted has a meaning only beside kReplace, so
// for other actions it is not looked at. The enums are cast to int so that a mismatch prints as
// plain numbers. EXPECT_STREQ compares the text, not the pointers, and takes two null reasons as
// equal but null and any string as different.
void expectPlan(const SavePlan& got, const SavePlan& expected) {
  EXPECT_EQ(static_cast<int>(got.action), static_cast<int>(expected.action));
  if (got.action == SaveAction::kReplace) {
    EXPECT_EQ(static_cast<int>(got.ifNotPermitted),
              static_cast<int>(expected.ifNotPermitted));
  }
  EXPECT_STREQ(got.reason, expected.reason);
}

// A regular file of `owner` with `links` names and `mode`.
constexpr PosixEntry file(std::uint32_t owner, std::uint64_t links = 1,
                          std::uint32_t mode = 0644) {
  return PosixEntry{EntryKind::kFile, owner, links, mode, nullptr};
}

// The mode is 0 on purpose: an entry without write bits would also match the write-protected rule,
// so these cases pass only if the kind of entry is judged first and the refusal says what the
// entry is.
constexpr PosixEntry notAFile(std::uint32_t owner, const char* what) {
  return PosixEntry{EntryKind::kNotAFile, owner, 1, 0, what};
}

TEST(SavePlanTest, PosixDecidesByEntryFolderAndUser) {
  struct Case {
    const char* what;
    PosixEntry entry;
    PosixFolder folder;
    SavePlan expected;
  };
  const Case cases[] = {
      {"a new name", PosixEntry{}, kOwnFolder, kCreate},
      {"a new name in /tmp", PosixEntry{}, kTmp, kCreate},
      {"own file", file(kUser, 1), kOwnFolder, kReplaceOrInPlace},
      {"own file in /tmp", file(kUser, 1), kTmp, kReplaceOrInPlace},
      {"own file with other names", file(kUser, 2), kOwnFolder, kInPlace},
      {"own file with other names in /tmp", file(kUser, 2), kTmp,
       kReplaceOrRefuse},
      {"own file with other names in a group-shared sticky folder",
       file(kUser, 3), kGroupShared, kReplaceOrRefuse},
      {"own file with other names, sticky but shared with nobody",
       file(kUser, 2), kStickyPrivate, kInPlace},
      {"another user's file", file(kOther, 1), kOwnFolder, kInPlace},
      {"another user's file in a group folder, not sticky", file(kRoot, 1),
       kGroupFolder, kInPlace},
      // Its owner may write a folder, and link any file there: a folder of
      // another user's is one that others may write.
      {"own file in another user's folder", file(kUser, 1), kOthersFolder,
       kReplaceOrInPlace},
      {"the folder owner's file in their folder", file(kOther, 1),
       kOthersFolder, kInPlace},
      {"own file with other names in another user's folder", file(kUser, 2),
       kOthersFolder, kReplaceOrRefuse},
      {"the folder owner's file with other names in their folder",
       file(kOther, 2), kOthersFolder, kRefuseLinked},
      {"a third user's file with other names in another user's folder",
       file(kThird, 3), kOthersFolder, kRefuseLinked},
      {"a third user's file in another user's sticky folder", file(kThird, 1),
       kOthersSticky, kRefuseOthers},
      {"the folder owner's file in their sticky folder", file(kOther, 1),
       kOthersSticky, kInPlace},
      // Where others may write, with or without the sticky bit, a file
      // with other names may be any file of the user's, linked there.
      {"own file with other names in a team folder, not sticky", file(kUser, 2),
       kGroupFolder, kReplaceOrRefuse},
      {"another member's file with other names in a team folder",
       file(kOther, 2), kGroupFolder, kRefuseLinked},
      {"own file with other names in a folder all may write", file(kUser, 2),
       kOpenFolder, kReplaceOrRefuse},
      // Without write bits a file is kept, whoever saves.
      {"own file, write-protected", file(kUser, 1, 0444), kOwnFolder,
       kRefuseProtected},
      {"own file, no write bit for its owner", file(kUser, 1, 0464), kOwnFolder,
       kRefuseProtected},
      {"own file with other names, write-protected", file(kUser, 2, 0400),
       kOwnFolder, kRefuseProtected},
      {"another user's file, write-protected", file(kOther, 1, 0444),
       kOwnFolder, kRefuseProtected},
      {"another user's file that its group may write", file(kOther, 1, 0460),
       kOwnFolder, kInPlace},
      {"own file, write-protected, in /tmp", file(kUser, 1, 0), kTmp,
       kRefuseProtected},
      {"another user's file in /tmp", file(kOther, 1), kTmp, kRefuseOthers},
      {"another member's file in a group-shared sticky folder", file(kOther, 1),
       kGroupShared, kRefuseOthers},
      {"the folder owner's file in /tmp", file(kRoot, 1), kTmp, kInPlace},
      {"the folder owner's file with other names in /tmp", file(kRoot, 2), kTmp,
       kRefuseLinked},
      // Whatever is not a regular file is refused, whoever owns it and
      // wherever it stands: a link is never followed.
      {"a directory", notAFile(kUser, kIsDirectory), kOwnFolder,
       refusal(kIsDirectory)},
      {"own FIFO", notAFile(kUser, kIsFifo), kOwnFolder, refusal(kIsFifo)},
      {"another user's FIFO in /tmp", notAFile(kOther, kIsFifo), kTmp,
       refusal(kIsFifo)},
      {"the folder owner's FIFO in /tmp", notAFile(kRoot, kIsFifo), kTmp,
       refusal(kIsFifo)},
      {"a device", notAFile(kRoot, kIsDevice), kOwnFolder, refusal(kIsDevice)},
      {"a socket", notAFile(kUser, kIsSocket), kOwnFolder, refusal(kIsSocket)},
      {"own link", notAFile(kUser, kIsSymbolicLink), kOwnFolder,
       refusal(kIsSymbolicLink)},
      {"own link in /tmp", notAFile(kUser, kIsSymbolicLink), kTmp,
       refusal(kIsSymbolicLink)},
      {"another user's link", notAFile(kOther, kIsSymbolicLink), kOwnFolder,
       refusal(kIsSymbolicLink)},
      {"another member's link in a group-shared sticky folder",
       notAFile(kOther, kIsSymbolicLink), kGroupShared,
       refusal(kIsSymbolicLink)},
      {"the folder owner's link in /tmp", notAFile(kRoot, kIsSymbolicLink),
       kTmp, refusal(kIsSymbolicLink)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expectPlan(planPosixSave(c.entry, c.folder, kUser), c.expected);
  }
}

// Root is a user like any other here: its own file, linked into /tmp under
// the name, is replaced, not written through the link; and a file without
// write bits is kept from root too, whom the system would let write it.
TEST(SavePlanTest, PosixRootGetsNoException) {
  expectPlan(planPosixSave(file(kRoot, 2), kTmp, kRoot), kReplaceOrRefuse);
  expectPlan(planPosixSave(file(kUser, 1), kTmp, kRoot), kRefuseOthers);
  expectPlan(planPosixSave(file(kRoot, 1, 0444), kOwnFolder, kRoot),
             kRefuseProtected);
  expectPlan(planPosixSave(file(kUser, 1, 0444), kOwnFolder, kRoot),
             kRefuseProtected);
  expectPlan(planPosixSave(file(kUser, 1, 0644), kOwnFolder, kRoot), kInPlace);
  // `sudo pal256` in a user's home, where that user linked a file of
  // root's, or their own, under the name: neither is written through.
  expectPlan(planPosixSave(file(kRoot, 2), kOwnFolder, kRoot),
             kReplaceOrRefuse);
  expectPlan(planPosixSave(file(kUser, 2), kOwnFolder, kRoot), kRefuseLinked);
}

TEST(SavePlanTest, WindowsDecidesByWhatTheLookFound) {
  using K = EntryKind;
  // A file of the user's own with one name, on NTFS, that the user may
  // delete: what each case changes.
  const WindowsEntry kOwnFile{K::kFile, false, 1,     true,  true,
                              true,     true,  false, false, nullptr};
  const auto with = [&kOwnFile](auto change) {
    WindowsEntry entry = kOwnFile;
    change(entry);
    return entry;
  };
  const auto special = [&with](const char* what) {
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
       refusal(kIsWriteProtected)},
      {"a file with other names", with([](WindowsEntry& e) { e.links = 2; }),
       kInPlace},
      // Its owner may have linked any file of the user's there.
      {"own file, in another user's folder",
       with([](WindowsEntry& e) { e.folderOwnedByUser = false; }),
       kReplaceOrInPlace},
      {"own file with other names, in another user's folder",
       with([](WindowsEntry& e) {
         e.links = 2;
         e.folderOwnedByUser = false;
       }),
       kReplaceOrRefuse},
      {"another user's file with other names, in another user's folder",
       with([](WindowsEntry& e) {
         e.links = 2;
         e.ownedByUser = false;
         e.folderOwnedByUser = false;
       }),
       kRefuseLinked},
      {"own encrypted file with other names, in another user's folder",
       with([](WindowsEntry& e) {
         e.links = 2;
         e.encrypted = true;
         e.folderOwnedByUser = false;
       }),
       kRefuseLinked},
      {"own file with streams and other names, in another user's folder",
       with([](WindowsEntry& e) {
         e.links = 3;
         e.hasStreams = true;
         e.folderOwnedByUser = false;
       }),
       kRefuseLinked},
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
      {"a directory", special(kIsDirectory), refusal(kIsDirectory)},
      {"a symbolic link or junction", special(kIsNameSurrogate),
       refusal(kIsNameSurrogate)},
      {"WSL's FIFO", special(kIsFifo), refusal(kIsFifo)},
      {"WSL's device", special(kIsDevice), refusal(kIsDevice)},
      {"WSL's socket", special(kIsSocket), refusal(kIsSocket)},
      {"a device or pipe", special(kIsDevice), refusal(kIsDevice)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expectPlan(planWindowsSave(c.entry), c.expected);
  }
}

}  // namespace
}  // namespace pal256
