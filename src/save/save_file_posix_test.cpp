// saveFile cases that only POSIX systems can show: permissions, owners,
// links, devices and file-size limits.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#if __has_include(<sys/sysmacros.h>)
#include <sys/sysmacros.h>  // makedev, on Linux
#endif
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "save/save_file.h"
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

// Binds a socket to `name`; whether it did.
bool makeSocketFile(const std::string& name) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (name.size() >= sizeof address.sun_path) {
    return false;
  }
  std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the API's
  const bool bound =
      fd >= 0 &&
      ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  (void)::close(fd);
  return bound;
}

// Whatever stands under the name and is not a regular file is refused and
// left exactly as it was: nothing is followed, opened or written, and the
// refusal says what stands there.
TEST(SaveFilePosixTest, WhatIsNotARegularFileIsRefusedAndLeftAsItIs) {
  struct Case {
    const char* what;
    // Makes what stands under `name` in `dir`; false to skip the case.
    std::function<bool(const TempDir& dir, const std::string& name)> make;
    const char* says;
  };
  const Case cases[] = {
      {"the user's own link to a file",
       [](const TempDir& d, const std::string& name) {
         writeFile(d / "target", kOldBytes);
         fs::create_symlink(d / "target", name);
         return true;
       },
       "it is a symbolic link (pal256 writes regular files only)"},
      {"the user's own dangling link",
       [](const TempDir& d, const std::string& name) {
         fs::create_symlink(d / "target", name);
         return true;
       },
       "it is a symbolic link (pal256 writes regular files only)"},
      {"a link to a device",
       [](const TempDir&, const std::string& name) {
         fs::create_symlink("/dev/null", name);
         return true;
       },
       "it is a symbolic link (pal256 writes regular files only)"},
      {"a FIFO",
       [](const TempDir&, const std::string& name) {
         return ::mkfifo(name.c_str(), 0666) == 0;
       },
       "it is a FIFO (pal256 writes regular files only)"},
      {"a device (root makes one)",
       [](const TempDir&, const std::string& name) {
         return ::mknod(name.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
       },
       "it is a device (pal256 writes regular files only)"},
      {"a socket",
       [](const TempDir&, const std::string& name) {
         return makeSocketFile(name);
       },
       "it is a socket (pal256 writes regular files only)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string name = dir / "out.pcx";
    if (!c.make(dir, name)) {
      std::printf("skipped '%s': cannot make it here\n", c.what);
      continue;
    }
    const struct stat before = statOf(name);
    const std::set<std::string> namesBefore = dir.names();

    const SaveResult result = save(name);

    EXPECT_EQ(result.systemError, EACCES);
    EXPECT_STREQ(saveErrorText(result), c.says);
    const struct stat after = statOf(name);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    // cppcheck-suppress knownConditionTrueFalse ; names() reads the disk again
    EXPECT_EQ(dir.names(), namesBefore);
    if (fs::exists(dir / "target")) {
      EXPECT_EQ(readFile(dir / "target"), kOldBytes);
    }
  }
}

// A reader waiting in open for a writer to come is not woken by a save that
// refuses the FIFO, and gets no byte.
TEST(SaveFilePosixTest, FifoReaderWaitingInOpenIsNotWoken) {
  TempDir dir;
  const std::string name = dir / "out.pcx";
  ASSERT_EQ(::mkfifo(name.c_str(), 0666), 0);
  // The reader's status: the number of bytes it read (at most 100).
  const pid_t reader = ::fork();
  if (reader == 0) {
    (void)::alarm(20);
    const int fd = ::open(name.c_str(), O_RDONLY);
    char bytes[100];
    const ssize_t got = fd < 0 ? -1 : ::read(fd, bytes, sizeof bytes);
    ::_exit(got < 0 ? 101 : static_cast<int>(got));
  }
  ASSERT_GT(reader, 0);
  const SaveResult result = save(name);
  EXPECT_STREQ(saveErrorText(result),
               "it is a FIFO (pal256 writes regular files only)");
  // Still waiting in open.
  ::usleep(100000);
  EXPECT_EQ(::waitpid(reader, nullptr, WNOHANG), 0) << "the reader was woken";
  // Let it go: a writer comes and leaves with nothing written.
  (void)::close(::open(name.c_str(), O_WRONLY));
  EXPECT_EQ(testing::waitForChild(reader), 0) << "bytes reached the reader";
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
// regular file under the name may be a trap that another user set: it is
// used only if it belongs to the user who saves or to the folder's owner,
// as the kernel's protected_regular rule has it, whatever that setting says
// here. A link or FIFO is refused whoever owns it.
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
      {"the folder owner's link", Kind::kLinkToFile, kRoot, kUser, EACCES},
      {"the folder owner's file, writable by all", Kind::kRegular, kRoot, kUser,
       0},
      {"the user's own link", Kind::kLinkToFile, kUser, kUser, EACCES},
      {"the user's own dangling link", Kind::kDanglingLink, kUser, kUser,
       EACCES},
      {"the user's own FIFO", Kind::kFifo, kUser, kUser, EACCES},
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

// Taking the write bits away keeps a file from every save, root's included
// (the system would let root write it): refused, saying so, and left as it
// was, its bytes, mode and inode.
TEST(SaveFilePosixTest, WriteProtectedFileIsKeptFromEveryone) {
  struct Case {
    const char* what;
    bool anotherUsers;  // owned by 65534 rather than the user who saves
    mode_t mode;
  };
  const Case cases[] = {
      {"own file, r--r--r--", false, 0444},
      {"own file, r--------", false, 0400},
      {"own file, ---------", false, 0},
      {"own file whose owner may not write, r--rw-r--", false, 0464},
      {"another user's file, r--r--r--", true, 0444},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.anotherUsers && !testing::canDropPrivileges()) {
      continue;  // needs root, to make another user's file
    }
    TempDir dir;
    const std::string name = dir / "out.pcx";
    writeFile(name, kOldBytes);
    if (c.anotherUsers) {
      ASSERT_EQ(::chown(name.c_str(), kUnprivilegedUid, kUnprivilegedGid), 0);
    }
    ASSERT_EQ(::chmod(name.c_str(), c.mode), 0);
    const ino_t inodeBefore = statOf(name).st_ino;

    const SaveResult result = save(name);

    EXPECT_EQ(result.systemError, EACCES);
    EXPECT_STREQ(saveErrorText(result), "it is write-protected");
    EXPECT_EQ(readFile(name), kOldBytes);
    EXPECT_EQ(statOf(name).st_mode & 07777, c.mode);
    EXPECT_EQ(statOf(name).st_ino, inodeBefore);
    EXPECT_EQ(dir.names(), std::set<std::string>{"out.pcx"});
  }
}

// The atomic replace shows as a new inode that took the old permission
// bits; the set-user-ID, set-group-ID and sticky bits are not kept.
TEST(SaveFilePosixTest, OwnFileIsReplacedByANewFileWithItsMode) {
  struct Case {
    mode_t before;
    mode_t after;
  };
  for (const Case c : {Case{0640, 0640}, Case{0604, 0604}, Case{07755, 0755},
                       Case{04700, 0700}, Case{02640, 0640}}) {
    SCOPED_TRACE(c.before);
    TempDir dir;
    const std::string name = dir / "out.pcx";
    writeFile(name, kOldBytes);
    ASSERT_EQ(::chmod(name.c_str(), c.before), 0);
    const ino_t inodeBefore = statOf(name).st_ino;
    const mode_t previous = ::umask(077);
    const SaveResult result = save(name);
    ::umask(previous);
    ASSERT_TRUE(result.ok()) << saveErrorText(result);
    EXPECT_NE(statOf(name).st_ino, inodeBefore);
    EXPECT_EQ(statOf(name).st_mode & 07777, c.after) << std::oct << c.after;
    EXPECT_EQ(readFile(name), kSavedBytes);
  }
}

// In a folder that others may write, sticky or not, anyone may have
// hard-linked a file of the user's (kept in a private folder) under the
// name: the user's own file there is replaced, so that the file under its
// other name keeps its bytes; one of another user's is refused, and says
// why.
TEST(SaveFilePosixTest, HardLinkInASharedFolderLeavesTheLinkedFileAlone) {
  if (!testing::canDropPrivileges()) {
    GTEST_SKIP() << "needs root, to link another user's file";
  }
  constexpr uid_t kRoot = 0;
  // Another user, who owns a folder only they may write, and links there
  // (as anyone may on macOS and the BSDs) a file of root's or the user's.
  constexpr uid_t kFolderOwner = 1234;
  struct Case {
    const char* what;
    uid_t owner;  // of the linked file
    uid_t saver;
    uid_t folderOwner;  // of the folder that holds the name
    mode_t folderMode;
    int error;  // 0: saved
  };
  const Case cases[] = {
      {"the user's private file", kUnprivilegedUid, kUnprivilegedUid, kRoot,
       01777, 0},
      {"root's private file, root saving", kRoot, kRoot, kRoot, 01777, 0},
      {"the folder owner's file, writable by all", kRoot, kUnprivilegedUid,
       kRoot, 01777, EACCES},
      {"the user's private file, in a folder all may write, not sticky",
       kUnprivilegedUid, kUnprivilegedUid, kRoot, 0777, 0},
      {"another user's file, writable by all, in a folder all may write", kRoot,
       kUnprivilegedUid, kRoot, 0777, EACCES},
      {"root's private file, root saving in another user's folder", kRoot,
       kRoot, kFolderOwner, 0755, 0},
      {"the user's private file, in another user's folder", kUnprivilegedUid,
       kUnprivilegedUid, kFolderOwner, 0755, EACCES},
      {"the user's file, root saving in another user's folder",
       kUnprivilegedUid, kRoot, kFolderOwner, 0755, EACCES},
      {"the folder owner's file, root saving in their folder", kFolderOwner,
       kRoot, kFolderOwner, 0755, EACCES},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string shared = dir / "shared";
    const std::string privateFolder = dir / "private";
    const std::string linked = privateFolder + "/palette.pcx";
    ASSERT_TRUE(fs::create_directory(shared));
    ASSERT_TRUE(fs::create_directory(privateFolder));
    setOwnerAndMode(shared, c.folderOwner, c.folderOwner, c.folderMode);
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
                  .find(
                      "it has other names, in a folder that others may "
                      "write") != std::string::npos;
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

// The user's own link into a shared folder, where another user has put a
// link back to a file of the user's: nothing along the chain is followed.
TEST(SaveFilePosixTest, LinkChainIntoASharedFolderReachesNothing) {
  if (!testing::canDropPrivileges()) {
    GTEST_SKIP() << "needs root, to be the other user of the shared folder";
  }
  TempDir dir;
  const std::string home = dir / "home";
  const std::string shared = dir / "shared";
  const std::string important = home + "/important";
  ASSERT_TRUE(fs::create_directory(home));
  ASSERT_TRUE(fs::create_directory(shared));
  setOwnerAndMode(shared, 0, 0, 01777);
  writeFile(important, kOldBytes);
  setOwnerAndMode(important, kUnprivilegedUid, kUnprivilegedGid, 0600);
  const std::string name = home + "/out.pcx";
  fs::create_symlink(shared + "/out.pcx", name);
  ASSERT_EQ(::lchown(name.c_str(), kUnprivilegedUid, kUnprivilegedGid), 0);
  setOwnerAndMode(home, kUnprivilegedUid, kUnprivilegedGid, 0755);
  fs::create_symlink(important, shared + "/out.pcx");
  ASSERT_EQ(::lchown((shared + "/out.pcx").c_str(), 1234, 1234), 0);

  const int error =
      testing::runAsUnprivilegedUser([&] { return save(name).systemError; });

  EXPECT_EQ(error, EACCES) << std::strerror(error);
  EXPECT_EQ(readFile(important), kOldBytes);
  EXPECT_TRUE(fs::is_symlink(name));
  EXPECT_EQ(
      std::distance(fs::directory_iterator(home), fs::directory_iterator()), 2)
      << "a temporary was left, or a file made";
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
