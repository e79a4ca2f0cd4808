// saveFile at the moment its temporary file exists: the test build wraps
// fchown (the linker's --wrap), which a save calls on the temporary before
// it is complete, so that a case can act then: race it as another user,
// fail the call, or send the process a signal.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <set>
#include <string>

#include "palette_files/save_file.h"
#include "test_support/child_process.h"
#include "test_support/file_status.h"
#include "test_support/save_samples.h"
#include "test_support/temp_dir.h"
#include "test_support/unprivileged.h"

namespace {
// What the test build's fchown does first: nothing, or what a case sets.
// A hook that returns an error number makes fchown fail with it.
std::function<int(int fd)> fchownHook;  // NOLINT: the wrapper's only state
}  // namespace

extern "C" {
int __real_fchown(int fd, uid_t owner, gid_t group);   // NOLINT: linker's name
int __wrap_fchown(int fd, uid_t owner, gid_t group) {  // NOLINT: linker's name
  if (fchownHook) {
    if (const int error = fchownHook(fd); error != 0) {
      errno = error;
      return -1;
    }
  }
  return __real_fchown(fd, owner, group);
}
}

namespace pal256 {
namespace {

using testing::kOldBytes;
using testing::kSavedBytes;
using testing::kUnprivilegedGid;
using testing::readFile;
using testing::save;
using testing::statOf;
using testing::TempDir;
using testing::writeFile;

// An old file of root's, mode 0600, group 65534, in a folder of that group
// with the set-group-id bit, replaced under umask 002: another member of the
// group finds the temporary (the folder lists it) and tries to open it for
// writing at the moment the save gives it its group. It must not get in.
TEST(SaveFileLinuxTest, TemporaryIsTheUsersAloneUntilItTakesTheName) {
  if (!testing::canDropPrivileges()) {
    GTEST_SKIP() << "needs root, to be the other member of the group";
  }
  TempDir dir;
  const std::string name = dir / "out.pcx";
  ASSERT_EQ(::chown(dir.path().c_str(), 0, kUnprivilegedGid), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 02775), 0);
  writeFile(name, kOldBytes);
  ASSERT_EQ(::chown(name.c_str(), 0, kUnprivilegedGid), 0);
  ASSERT_EQ(::chmod(name.c_str(), 0600), 0);

  // The member's look: 1 if it opened a hidden file for writing.
  const auto memberGetsIn = [&] {
    return testing::runAsUnprivilegedUser([&] {
      DIR* const folder = ::opendir(dir.path().c_str());
      if (folder == nullptr) {
        return 2;
      }
      int opened = 0;
      while (const dirent* entry = ::readdir(folder)) {
        const std::string entryName = entry->d_name;
        if (entryName.size() > 2 && entryName[0] == '.') {
          const int fd = ::open((dir / entryName).c_str(), O_WRONLY);
          opened += fd >= 0 ? 1 : 0;
          (void)::close(fd);
        }
      }
      (void)::closedir(folder);
      return opened > 0 ? 1 : 0;
    });
  };
  const int status = testing::shellStatusOfChild([&] {
    (void)::umask(002);
    int member = -1;
    // cppcheck-suppress danglingLifetime ; used only by the save just below
    fchownHook = [&](int) {
      member = memberGetsIn();
      return 0;
    };
    const int error = save(name).systemError;
    return error != 0 ? 10 : member;
  });
  EXPECT_EQ(status, 0) << "1: the member opened the temporary; 10: not saved";
  EXPECT_EQ(readFile(name), kSavedBytes);
  EXPECT_EQ(statOf(name).st_mode & 07777, 0600u);
  EXPECT_EQ(dir.names(), std::set<std::string>{"out.pcx"});
}

// Giving the new file the old one's group, attributes or mode can fail.
// Where the answer is "not permitted", writing in place keeps everything;
// any other failure fails the save and leaves the old file as it was.
TEST(SaveFileLinuxTest, MetadataFailureFailsTheSaveUnlessNotPermitted) {
  struct Case {
    const char* what;
    int fchownError;
    int error;  // of the save
    bool writtenInPlace;
  };
  const Case cases[] = {
      {"I/O error", EIO, EIO, false},
      {"no space for the change", ENOSPC, ENOSPC, false},
      {"not permitted", EPERM, 0, true},
      {"not supported", EOPNOTSUPP, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string name = dir / "out.pcx";
    writeFile(name, kOldBytes);
    const ino_t inodeBefore = statOf(name).st_ino;
    const int error =
        testing::runInChild([] {},
                            [&] {
                              fchownHook = [&](int) { return c.fchownError; };
                              return save(name).systemError;
                            });
    EXPECT_EQ(error, c.error) << std::strerror(error);
    EXPECT_EQ(readFile(name), c.writtenInPlace ? kSavedBytes : kOldBytes);
    EXPECT_EQ(statOf(name).st_ino, inodeBefore);
    EXPECT_EQ(dir.names(), std::set<std::string>{"out.pcx"});
  }
}

// A signal that ends the program, arriving while the temporary exists,
// ends it only once the save is done: the new file in place, no temporary.
TEST(SaveFileLinuxTest, EndingSignalDuringASaveLeavesNoTemporary) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(::strsignal(signal));
    TempDir dir;
    const std::string name = dir / "out.pcx";
    writeFile(name, kOldBytes);
    const int status = testing::shellStatusOfChild([&] {
      const rlimit noCore{0, 0};  // SIGQUIT would leave a core file
      (void)::setrlimit(RLIMIT_CORE, &noCore);
      fchownHook = [signal](int) {
        (void)::raise(signal);
        return 0;
      };
      (void)save(name);
      return 0;  // not reached: the signal ends the process
    });
    EXPECT_EQ(status, 128 + signal);
    EXPECT_EQ(readFile(name), kSavedBytes);
    EXPECT_EQ(dir.names(), std::set<std::string>{"out.pcx"});
  }
}

}  // namespace
}  // namespace pal256
