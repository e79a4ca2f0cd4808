// saveFile cases that only POSIX systems can show: permissions, owners,
// links, devices and file-size limits.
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
using testing::TempDir;
using testing::writeFile;

struct stat statOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info;
}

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

TEST(SaveFilePosixTest, ReasonsAreTheSystemsOwnText) {
  EXPECT_STREQ(saveErrorText(SaveResult{EACCES}), "Permission denied");
  if (testing::kFullDevice == nullptr) {
    GTEST_SKIP() << "no /dev/full here (macOS) to fill";
  }
  EXPECT_STREQ(saveErrorText(save(testing::kFullDevice)),
               "No space left on device");
}

TEST(SaveFilePosixTest, FileSizeLimitFailsTheSaveWithEfbig) {
  TempDir dir;
  writeFile(dir / "out.pcx", kOldBytes);
  const int error = testing::runWithFileSizeLimit(1024, [&] {
    return save(dir / "out.pcx", std::vector<std::uint8_t>(2000, 0x42))
        .systemError;
  });
  EXPECT_EQ(error, EFBIG) << std::strerror(error);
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
