// saveFile cases that only POSIX systems can show: permissions, owners,
// links, devices and file-size limits.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "palette_files/save_file.h"
#include "test_support/child_process.h"
#include "test_support/file_status.h"
#include "test_support/platform.h"
#include "test_support/save_samples.h"
#include "test_support/temp_dir.h"
#include "test_support/unprivileged.h"

namespace pal256 {
namespace {

namespace fs = std::filesystem;
using testing::kOldBytes;
using testing::kSavedBytes;
using testing::kUnprivilegedGid;
using testing::kUnprivilegedUid;
using testing::readFile;
using testing::save;
using testing::statOf;
using testing::TempDir;
using testing::writeFile;

void setOwnerAndMode(const std::string& path, uid_t uid, gid_t gid,
                     mode_t mode) {
  ASSERT_EQ(::chown(path.c_str(), uid, gid), 0) << path;
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

TEST(SaveFilePosixTest, NewFileHoldsTheBytesWithUsualPermissions) {
  TempDir dir;
  const mode_t previous = ::umask(027);
  const SaveResult result = save(dir / "out.act");
  ::umask(previous);

  ASSERT_TRUE(result.ok()) << saveErrorText(result);
  EXPECT_EQ(readFile(dir / "out.act"), kSavedBytes);
  EXPECT_EQ(statOf(dir / "out.act").st_mode & 0777, 0640u);
  EXPECT_EQ(dir.names(), std::set<std::string>{"out.act"});
}

TEST(SaveFilePosixTest, WritesThroughASymbolicLink) {
  for (const bool dangling : {false, true}) {
    SCOPED_TRACE(dangling ? "dangling link" : "link to a file");
    TempDir dir;
    if (!dangling) {
      writeFile(dir / "target", kOldBytes);
    }
    fs::create_symlink(dir / "target", dir / "link");
    ASSERT_TRUE(save(dir / "link").ok());
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(readFile(dir / "target"), kSavedBytes);
  }
}

TEST(SaveFilePosixTest, FullDeviceIsReportedAsNoSpace) {
  if (testing::kFullDevice == nullptr) {
    GTEST_SKIP() << "no /dev/full here (macOS) to fill";
  }
  EXPECT_STREQ(saveErrorText(save(testing::kFullDevice)),
               "No space left on device");
}

// Under `ulimit -f`, a write past the limit would send SIGXFSZ, whose
// default action kills the process and leaves the temporary behind.
TEST(SaveFilePosixTest, FileSizeLimitFailsTheSaveWithEfbig) {
  for (const bool oldFile : {false, true}) {
    SCOPED_TRACE(oldFile ? "over an old file" : "new file");
    TempDir dir;
    if (oldFile) {
      writeFile(dir / "out.pcx", kOldBytes);
    }
    const std::set<std::string> before = dir.names();
    const int error = testing::runWithFileSizeLimit(1024, [&] {
      return save(dir / "out.pcx", std::vector<std::uint8_t>(2000, 0x42))
          .systemError;
    });
    EXPECT_EQ(error, EFBIG) << std::strerror(error);
    // cppcheck-suppress knownConditionTrueFalse ; names() reads the disk again
    EXPECT_EQ(dir.names(), before);
    if (oldFile) {
      EXPECT_EQ(readFile(dir / "out.pcx"), kOldBytes);
    }
  }
}

TEST(SaveFilePosixTest, FifoWithNoReaderFailsAtOnce) {
  TempDir dir;
  const std::string name = dir / "out.pcx";
  ASSERT_EQ(::mkfifo(name.c_str(), 0666), 0);
  // A save that waits for a reader is stopped by the alarm (status -1).
  const int error = testing::runInChild([] { (void)::alarm(20); },
                                        [&] { return save(name).systemError; });
  EXPECT_EQ(error, ENXIO) << (error > 0 ? std::strerror(error) : "hung");
  EXPECT_EQ(dir.names(), std::set<std::string>{"out.pcx"});
}

// Temporary names are not to be guessed: another user who makes names in
// the folder beforehand cannot stop a save there.
TEST(SaveFilePosixTest, NamesMadeBeforehandDoNotStopASave) {
  TempDir dir;
  const std::string name = dir / "out.pcx";
  writeFile(name, kOldBytes);
  const int error = testing::runInChild(
      [] {},
      [&] {
        // Names of the shape ".out.pcx.<pid>.<n>", and a few others.
        const std::string pid = std::to_string(::getpid());
        for (int n = 0; n < 100; ++n) {
          writeFile(dir / (".out.pcx." + pid + "." + std::to_string(n)), {});
        }
        for (const char* other : {".out.pcx.tmp", ".out.pcx", "out.pcx~"}) {
          writeFile(dir / other, {});
        }
        return save(name).systemError;
      });
  EXPECT_EQ(error, 0) << std::strerror(error);
  EXPECT_EQ(readFile(name), kSavedBytes);
  EXPECT_EQ(dir.names().size(), 104u);
}

// In a shared folder (sticky, and writable by everyone or by its group), a
// link, regular file or FIFO under the name may be a trap that another
// user set: it is used only if it belongs to the user who saves or to the
// folder's owner, as the kernel's protected_symlinks, protected_regular and
// protected_fifos rules have it, whatever those settings say here.
TEST(SaveFilePosixTest, SharedStickyFolderRefusesOtherUsersTraps) {
  if (!testing::canDropPrivileges()) {
    GTEST_SKIP() << "needs root, to set up files of two users";
  }
  constexpr uid_t kRoot = 0;
  constexpr uid_t kUser = kUnprivilegedUid;
  enum class Kind { kLinkToFile, kDanglingLink, kRegular, kFifo };
  struct Case {
    const char* what;
    Kind kind;
    uid_t entryOwner;  // of the link, file or FIFO under the name
    uid_t saver;
    int error;                  // 0: saved
    mode_t folderMode = 01777;  // of the shared folder, group 65534
  };
  constexpr uid_t kMember = 1234;  // another member of group 65534
  const Case cases[] = {
      {"another user's link to root's file", Kind::kLinkToFile, kUser, kRoot,
       EACCES},
      {"another user's dangling link", Kind::kDanglingLink, kUser, kRoot,
       EACCES},
      {"another user's file, writable by all", Kind::kRegular, kUser, kRoot,
       EACCES},
      {"another user's FIFO", Kind::kFifo, kUser, kRoot, EACCES},
      {"the folder owner's link", Kind::kLinkToFile, kRoot, kUser, 0},
      {"the folder owner's file, writable by all", Kind::kRegular, kRoot, kUser,
       0},
      {"the user's own link", Kind::kLinkToFile, kUser, kUser, 0},
      {"the user's own dangling link", Kind::kDanglingLink, kUser, kUser, 0},
      {"another member's file in a group-shared folder", Kind::kRegular,
       kMember, kUser, EACCES, 01770},
      {"another member's FIFO in a group-shared folder", Kind::kFifo, kMember,
       kUser, EACCES, 01770},
      {"another member's link in a group-shared folder", Kind::kLinkToFile,
       kMember, kUser, EACCES, 01770},
      {"the user's own file in a group-shared folder", Kind::kRegular, kUser,
       kUser, 0, 01770},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string shared = dir / "shared";
    const std::string target = dir / "target";  // outside the shared folder
    ASSERT_TRUE(fs::create_directory(shared));
    setOwnerAndMode(shared, kRoot, kUnprivilegedGid, c.folderMode);
    // The target's folder is the saver's, and closed to everyone else.
    setOwnerAndMode(dir.path().string(), c.saver, c.saver, 0755);
    const std::string name = shared + "/out.pcx";
    int reader = -1;
    switch (c.kind) {
      case Kind::kLinkToFile:
        writeFile(target, kOldBytes);
        setOwnerAndMode(target, c.saver, c.saver, 0600);
        [[fallthrough]];
      case Kind::kDanglingLink:
        fs::create_symlink(target, name);
        ASSERT_EQ(::lchown(name.c_str(), c.entryOwner, c.entryOwner), 0);
        break;
      case Kind::kRegular:
        writeFile(name, kOldBytes);
        setOwnerAndMode(name, c.entryOwner, c.entryOwner, 0666);
        break;
      case Kind::kFifo:
        ASSERT_EQ(::mkfifo(name.c_str(), 0666), 0);
        setOwnerAndMode(name, c.entryOwner, c.entryOwner, 0666);
        // A reader, so that only the rules can refuse the FIFO.
        reader = ::open(name.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        break;
    }
    const auto saveIt = [&] { return save(name).systemError; };
    const int error = c.saver == kRoot ? testing::runInChild([] {}, saveIt)
                                       : testing::runAsUnprivilegedUser(saveIt);

    EXPECT_EQ(error, c.error) << std::strerror(error);
    const std::vector<std::uint8_t> expected =
        c.error == 0 ? kSavedBytes : kOldBytes;
    switch (c.kind) {
      case Kind::kLinkToFile:
        EXPECT_EQ(readFile(target), expected);
        EXPECT_EQ(statOf(target).st_uid, c.saver);
        break;
      case Kind::kDanglingLink:
        EXPECT_EQ(fs::exists(target), c.error == 0);
        break;
      case Kind::kRegular:
        EXPECT_EQ(readFile(name), expected);
        EXPECT_EQ(statOf(name).st_uid, c.entryOwner);
        break;
      case Kind::kFifo: {
        char byte = 0;
        EXPECT_EQ(::read(reader, &byte, 1), 0) << "the FIFO was written";
        (void)::close(reader);
        break;
      }
    }
    EXPECT_EQ(fs::is_symlink(name),
              c.kind == Kind::kLinkToFile || c.kind == Kind::kDanglingLink);
    EXPECT_EQ(
        std::distance(fs::directory_iterator(shared), fs::directory_iterator()),
        1)
        << "a temporary was left";
  }
}

// Only the user's own link may create a file: another user's dangling link,
// in any folder, points where that user chose.
TEST(SaveFilePosixTest, AnotherUsersDanglingLinkCreatesNothing) {
  if (!testing::canDropPrivileges()) {
    GTEST_SKIP() << "needs root, to make another user's link";
  }
  TempDir dir;
  const std::string name = dir / "out.pcx";
  fs::create_symlink(dir / "target", name);
  ASSERT_EQ(::lchown(name.c_str(), kUnprivilegedUid, kUnprivilegedGid), 0);
  const SaveResult result = save(name);
  EXPECT_EQ(result.systemError, ENOENT) << saveErrorText(result);
  EXPECT_FALSE(fs::exists(dir / "target"));
}

// What an ordinary user's save does to a file already under the name: the
// same as opening that file for writing would, owner, group, mode and links
// included. Each case saves "out.pcx" as uid/gid 65534 in a directory that
// user owns (unless the case says otherwise).
TEST(SaveFilePosixTest, ExistingFileKeepsWhatItsOwnerSet) {
  if (!testing::canDropPrivileges()) {
    GTEST_SKIP() << "needs root, to set up files of two users";
  }
  constexpr uid_t kUser = kUnprivilegedUid;
  constexpr gid_t kGroup = kUnprivilegedGid;
  struct Case {
    const char* what;
    uid_t owner;
    gid_t group;
    mode_t mode;
    bool secondLink;       // "other" is a hard link to the same file
    mode_t directoryMode;  // of the user's directory
    int error;             // 0: saved
  };
  const Case cases[] = {
      {"own file, write-protected", kUser, kGroup, 0444, false, 0755, EACCES},
      {"own file, private", kUser, kGroup, 0600, false, 0755, 0},
      {"own file, group-writable", kUser, kGroup, 0664, false, 0755, 0},
      {"own file with a second link", kUser, kGroup, 0644, true, 0755, 0},
      {"another user's, writable by all", 0, 0, 0666, false, 0755, 0},
      {"another user's, read-only to others", 0, 0, 0644, false, 0755, EACCES},
      {"own file in a group the user is not in", kUser, 0, 0664, false, 0755,
       0},
      {"own file in a directory that takes no new files", kUser, kGroup, 0644,
       false, 0555, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string name = dir / "out.pcx";
    writeFile(name, kOldBytes);
    setOwnerAndMode(name, c.owner, c.group, c.mode);
    if (c.secondLink) {
      fs::create_hard_link(name, dir / "other");
    }
    setOwnerAndMode(dir.path().string(), kUser, kGroup, c.directoryMode);
    const std::set<std::string> namesBefore = dir.names();
    const ino_t inodeBefore = statOf(name).st_ino;

    const int error =
        testing::runAsUnprivilegedUser([&] { return save(name).systemError; });

    EXPECT_EQ(error, c.error) << std::strerror(error);
    const struct stat after = statOf(name);
    EXPECT_EQ(after.st_uid, c.owner);
    EXPECT_EQ(after.st_gid, c.group);
    EXPECT_EQ(after.st_mode & 07777, c.mode);
    // No temporary is left, and every name of the file shows one content.
    // cppcheck-suppress knownConditionTrueFalse ; names() reads the disk again
    EXPECT_EQ(dir.names(), namesBefore);
    for (const std::string& each : dir.names()) {
      EXPECT_EQ(readFile(dir / each), c.error == 0 ? kSavedBytes : kOldBytes)
          << each;
    }
    if (c.error != 0 || c.secondLink || c.owner != kUser) {
      EXPECT_EQ(after.st_ino, inodeBefore) << "the file was not kept";
    }
  }
}

TEST(SaveFilePosixTest, OwnFileIsReplacedByANewFileWithItsMode) {
  // The atomic replace shows as a new inode that took the old mode.
  TempDir dir;
  const std::string name = dir / "out.pcx";
  writeFile(name, kOldBytes);
  ASSERT_EQ(::chmod(name.c_str(), 0640), 0);
  const ino_t inodeBefore = statOf(name).st_ino;
  const mode_t previous = ::umask(077);
  const SaveResult result = save(name);
  ::umask(previous);
  ASSERT_TRUE(result.ok()) << saveErrorText(result);
  EXPECT_NE(statOf(name).st_ino, inodeBefore);
  EXPECT_EQ(statOf(name).st_mode & 07777, 0640u);
  EXPECT_EQ(readFile(name), kSavedBytes);
}

// In a shared folder, anyone may have hard-linked a file of the user's
// (kept in a private folder) under the name: the user's own file there is
// replaced, so that the file under its other name keeps its bytes; one of
// the folder owner's is refused, and says why.
TEST(SaveFilePosixTest, HardLinkInASharedFolderLeavesTheLinkedFileAlone) {
  if (!testing::canDropPrivileges()) {
    GTEST_SKIP() << "needs root, to link another user's file";
  }
  constexpr uid_t kRoot = 0;
  struct Case {
    const char* what;
    uid_t owner;  // of the linked file
    uid_t saver;
    int error;  // 0: saved
  };
  const Case cases[] = {
      {"the user's private file", kUnprivilegedUid, kUnprivilegedUid, 0},
      {"root's private file, root saving", kRoot, kRoot, 0},
      {"the folder owner's file, writable by all", kRoot, kUnprivilegedUid,
       EACCES},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string shared = dir / "shared";
    const std::string privateFolder = dir / "private";
    const std::string linked = privateFolder + "/palette.pcx";
    ASSERT_TRUE(fs::create_directory(shared));
    ASSERT_TRUE(fs::create_directory(privateFolder));
    setOwnerAndMode(shared, kRoot, kRoot, 01777);
    writeFile(linked, kOldBytes);
    setOwnerAndMode(linked, c.owner, c.owner, c.owner == c.saver ? 0600 : 0666);
    setOwnerAndMode(privateFolder, c.owner, c.owner, 0700);
    const std::string name = shared + "/out.pcx";
    ASSERT_EQ(::link(linked.c_str(), name.c_str()), 0);

    // The child's status: the save's error, or 99 if a refusal said no why.
    const auto saveIt = [&] {
      const SaveResult result = save(name);
      const bool saysWhy =
          result.ok() ||
          std::string(saveErrorText(result))
                  .find("(a file with other names in a shared folder)") !=
              std::string::npos;
      return saysWhy ? result.systemError : 99;
    };
    const int error = c.saver == kRoot ? testing::runInChild([] {}, saveIt)
                                       : testing::runAsUnprivilegedUser(saveIt);

    EXPECT_EQ(error, c.error) << std::strerror(error);
    EXPECT_EQ(readFile(linked), kOldBytes) << "the linked file was written";
    EXPECT_EQ(readFile(name), c.error == 0 ? kSavedBytes : kOldBytes);
    EXPECT_EQ(statOf(name).st_nlink, c.error == 0 ? 1u : 2u);
    EXPECT_EQ(
        std::distance(fs::directory_iterator(shared), fs::directory_iterator()),
        1)
        << "a temporary was left";
  }
}

TEST(SaveFilePosixTest, UnwritableDirectoryRefusesANewFile) {
  if (!testing::canDropPrivileges()) {
    GTEST_SKIP() << "needs root, to hand the directory to another user";
  }
  TempDir dir;
  setOwnerAndMode(dir.path().string(), kUnprivilegedUid, kUnprivilegedGid,
                  0555);
  const int error = testing::runAsUnprivilegedUser(
      [&] { return save(dir / "out.pcx").systemError; });
  EXPECT_EQ(error, EACCES) << std::strerror(error);
  EXPECT_TRUE(dir.names().empty());
}

}  // namespace
}  // namespace pal256
