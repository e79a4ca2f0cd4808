// saveFile at chosen moments: the test build wraps open, write, ftruncate,
// fchown, fchmod, fsync, close, rename and unlink (the linker's --wrap),
// which a save calls as it opens what stands under the name, writes a file,
// empties a file it writes in place, gives its temporary the old file's
// group and mode, flushes, closes and renames it, and removes a temporary,
// so that a case can act then: race it as another user, fail the call or
// cut it short, look at the file, or send the process a signal.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "save/save_file.h"
#include "test_support/child_process.h"
#include "test_support/file_status.h"
#include "test_support/save_samples.h"
#include "test_support/temp_dir.h"
#include "test_support/unprivileged.h"

namespace {
// What the test build's fchown and write do first, and its ftruncate after
// it has emptied the file: nothing, or what a case sets. A hook that
// returns an error number makes fchown fail with it.
// NOLINTBEGIN: the wrappers' only state
std::function<int(int fd)> fchownHook;
std::function<void(int fd)> writeHook;
// How many of `size` bytes the test build's write writes, if set.
std::function<std::size_t(std::size_t size)> writeLimit;
// What close does after it has closed `fd`: nothing, or what a case sets;
// an error number makes close fail with it.
std::function<int(int fd)> closeHook;
std::function<void(int fd)> fsyncHook;  // before the flush
std::function<void()> renameHook;       // before the rename
std::function<void(int fd)> ftruncateHook;
std::function<void()> unlinkHook;  // after the unlink
std::function<int(int fd)> fchmodHook;
// Before an open of an existing file (no O_CREAT): its name and flags.
std::function<void(const char* path, int flags)> openHook;
// After an open: its flags and the descriptor it gave.
std::function<void(int flags, int fd)> openedHook;
// NOLINTEND

// The mode an open that creates is given, if it creates.
mode_t modeOf(int flags, std::va_list arguments) {
  return (flags & O_CREAT) != 0 ? static_cast<mode_t>(va_arg(arguments, int))
                                : 0;
}

void beforeOpen(const char* path, int flags) {
  if ((flags & O_CREAT) == 0 && openHook) {
    openHook(path, flags);
  }
}

int afterOpen(int fd, int flags) {
  if (fd >= 0 && openedHook) {
    openedHook(flags, fd);
  }
  return fd;
}

int afterTruncate(int result, int fd) {
  if (result == 0 && ftruncateHook) {
    ftruncateHook(fd);
  }
  return result;
}
}  // namespace

// NOLINTBEGIN: the linker's names
extern "C" {
int __real_fchown(int fd, uid_t owner, gid_t group);
int __wrap_fchown(int fd, uid_t owner, gid_t group) {
  if (fchownHook) {
    if (const int error = fchownHook(fd); error != 0) {
      errno = error;
      return -1;
    }
  }
  return __real_fchown(fd, owner, group);
}
ssize_t __real_write(int fd, const void* bytes, size_t size);
ssize_t __wrap_write(int fd, const void* bytes, size_t size) {
  if (writeHook) {
    writeHook(fd);
  }
  return __real_write(fd, bytes, writeLimit ? writeLimit(size) : size);
}
int __real_close(int fd);
int __wrap_close(int fd) {
  const int result = __real_close(fd);
  if (closeHook) {
    if (const int error = closeHook(fd); error != 0) {
      errno = error;
      return -1;
    }
  }
  return result;
}
int __real_fsync(int fd);
int __wrap_fsync(int fd) {
  if (fsyncHook) {
    fsyncHook(fd);
  }
  return __real_fsync(fd);
}
int __real_rename(const char* from, const char* to);
int __wrap_rename(const char* from, const char* to) {
  if (renameHook) {
    renameHook();
  }
  return __real_rename(from, to);
}
// ftruncate64 is what a 32-bit build with 64-bit file offsets calls.
int __real_ftruncate(int fd, off_t length);
int __wrap_ftruncate(int fd, off_t length) {
  return afterTruncate(__real_ftruncate(fd, length), fd);
}
int __real_fchmod(int fd, mode_t mode);
int __wrap_fchmod(int fd, mode_t mode) {
  if (fchmodHook) {
    if (const int error = fchmodHook(fd); error != 0) {
      errno = error;
      return -1;
    }
  }
  return __real_fchmod(fd, mode);
}
// open64 is what a 32-bit build with 64-bit file offsets calls.
int __real_open(const char* path, int flags, ...);
int __wrap_open(const char* path, int flags, ...) {
  std::va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  beforeOpen(path, flags);
  return afterOpen(__real_open(path, flags, mode), flags);
}
int __real_open64(const char* path, int flags, ...);
int __wrap_open64(const char* path, int flags, ...) {
  std::va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  beforeOpen(path, flags);
  return afterOpen(__real_open64(path, flags, mode), flags);
}
// What glibc's fortified open calls where it sees no O_CREAT.
int __real___open_2(const char* path, int flags);
int __wrap___open_2(const char* path, int flags) {
  beforeOpen(path, flags);
  return afterOpen(__real___open_2(path, flags), flags);
}
int __real___open64_2(const char* path, int flags);
int __wrap___open64_2(const char* path, int flags) {
  beforeOpen(path, flags);
  return afterOpen(__real___open64_2(path, flags), flags);
}
int __real_unlink(const char* path);
int __wrap_unlink(const char* path) {
  const int result = __real_unlink(path);
  if (unlinkHook) {
    unlinkHook();
  }
  return result;
}
int __real_ftruncate64(int fd, off64_t length);
int __wrap_ftruncate64(int fd, off64_t length) {
  return afterTruncate(__real_ftruncate64(fd, length), fd);
}
}
// NOLINTEND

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

// What a signal does by default to a process that has not set its action.
enum class DefaultAction { kEnd, kIgnore, kStop };

DefaultAction defaultActionOf(int signal) {
  switch (signal) {
    case SIGCHLD:
    case SIGCONT:
    case SIGURG:
    case SIGWINCH:
      return DefaultAction::kIgnore;
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
      return DefaultAction::kStop;
    default:
      return DefaultAction::kEnd;
  }
}

// Whether this process's system delivers `signal` at all: a child that
// sends it to itself, with nothing held, ends by it. qemu-user keeps the
// highest real-time signals for itself and drops them.
bool isDelivered(int signal) {
  return testing::shellStatusOfChild([signal] {
           const rlimit noCore{0, 0};
           (void)::setrlimit(RLIMIT_CORE, &noCore);
           (void)::kill(::getpid(), signal);
           return 0;
         }) == 128 + signal;
}

// Every signal the system has, from 1 to the highest real-time one (the C
// library's reserved ones among them), sent while the first of a run's two
// saves writes its temporary, waits until both saves are done: both files
// new, no temporary left. Then it does what its default action says: ends
// the process, or stops it (it goes on once continued), or nothing. SIGXFSZ
// is discarded: a run ignores it. Not sent: SIGKILL and SIGSTOP, which no
// process can hold, and the faults, which a run does not hold.
TEST(SaveFileLinuxTest, EverySignalDuringTheSavesWaitsForBothFiles) {
  for (int signal = 1; signal <= SIGRTMAX; ++signal) {
    if (signal == SIGKILL || signal == SIGSTOP || signal == SIGSEGV ||
        signal == SIGBUS || signal == SIGFPE || signal == SIGILL ||
        signal == SIGTRAP || signal == SIGSYS) {
      continue;
    }
    const DefaultAction action =
        signal == SIGXFSZ ? DefaultAction::kIgnore : defaultActionOf(signal);
    if (action == DefaultAction::kEnd && !isDelivered(signal)) {
      std::printf(
          "signal %d: not delivered here even when not held (an "
          "emulator's own), so not tried\n",
          signal);
      continue;
    }
    SCOPED_TRACE("signal " + std::to_string(signal) + " (" +
                 ::strsignal(signal) + ")");
    TempDir dir;
    const std::string replaced = dir / "out.pcx";
    const std::string created = dir / "out.act";
    writeFile(replaced, kOldBytes);
    const pid_t child = ::fork();
    if (child == 0) {
      // A group of its own: the kernel discards stop signals sent to an
      // orphaned one. No core file.
      (void)::setpgid(0, 0);
      const rlimit noCore{0, 0};
      (void)::setrlimit(RLIMIT_CORE, &noCore);
      bool sent = false;
      // cppcheck-suppress danglingLifetime ; the child ends in this scope
      writeHook = [signal, &sent](int) {
        if (!sent) {
          sent = true;
          (void)::kill(::getpid(), signal);
        }
      };
      int failed = 0;
      {
        const SignalsHeld signalsHeld;
        for (const std::string& name : {replaced, created}) {
          failed +=
              saveFile(name.c_str(), kSavedBytes.data(), kSavedBytes.size())
                      .ok()
                  ? 0
                  : 1;
        }
      }
      ::_exit(failed);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
    // Whatever came of the process, the files are whole and new.
    EXPECT_EQ(readFile(replaced), kSavedBytes);
    EXPECT_EQ(readFile(created), kSavedBytes);
    EXPECT_EQ(dir.names(), (std::set<std::string>{"out.act", "out.pcx"}));
    switch (action) {
      case DefaultAction::kEnd:
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
            << "status " << std::hex << status;
        break;
      case DefaultAction::kIgnore:
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "status " << std::hex << status;
        break;
      case DefaultAction::kStop:
        EXPECT_TRUE(WIFSTOPPED(status) && WSTOPSIG(status) == signal)
            << "status " << std::hex << status;
        (void)::kill(child, SIGCONT);
        EXPECT_EQ(testing::waitForChild(child), 0) << "after it went on";
        break;
    }
    if (WIFSTOPPED(status) && action != DefaultAction::kStop) {
      (void)::kill(child, SIGKILL);
      (void)::waitpid(child, nullptr, 0);
    }
  }
}

// A name that something takes between the save's look (nothing there) and
// the moment the new file would take it is looked at again, never replaced
// blindly: here a second name of another file of the user's appears, which
// is then written in place, so that both names hold the new bytes; a plain
// file that appears is replaced.
TEST(SaveFileLinuxTest, NameTakenBeforeACreateIsLookedAtAgain) {
  for (const bool linked : {true, false}) {
    SCOPED_TRACE(linked ? "a second name of another file" : "a plain file");
    TempDir dir;
    const std::string name = dir / "out.pcx";
    const std::string other = dir / "other";
    writeFile(other, kOldBytes);
    // The child's status: 0 if saved.
    const int error = testing::runInChild(
        [] {},
        [&] {
          bool taken = false;
          // cppcheck-suppress danglingLifetime ; the child ends in this scope
          writeHook = [&](int) {
            if (taken) {
              return;
            }
            taken = true;
            if (linked) {
              ASSERT_EQ(::link(other.c_str(), name.c_str()), 0);
            } else {
              writeFile(name, kOldBytes);
            }
          };
          return save(name).systemError;
        });
    EXPECT_EQ(error, 0) << std::strerror(error);
    EXPECT_EQ(readFile(name), kSavedBytes);
    EXPECT_EQ(readFile(other), linked ? kSavedBytes : kOldBytes);
    EXPECT_EQ(statOf(name).st_ino == statOf(other).st_ino, linked);
    EXPECT_EQ(dir.names(), (std::set<std::string>{"other", "out.pcx"}));
  }
}

// Between the look and the open, the user's own file under the name is
// removed and a FIFO made there (whose inode number may well be the file's,
// reused) with a reader waiting in open: the opened object decides, so the
// save refuses it as a FIFO, writes nothing, and leaves the reader waiting.
TEST(SaveFileLinuxTest, FifoSwappedInBeforeTheOpenIsRefusedAndItsReaderLeft) {
  TempDir dir;
  const std::string name = dir / "out.pcx";
  writeFile(name, kOldBytes);
  pid_t reader = -1;
  // The child's status: 0 if refused as a FIFO, else 1.
  const int status = testing::runInChild(
      [] {},
      [&] {
        bool swapped = false;  // once (the reader's own open comes through too)
        openHook = [&](const char* path, int) {
          if (swapped || name != path) {
            return;
          }
          swapped = true;
          (void)::unlink(name.c_str());
          if (::mkfifo(name.c_str(), 0600) != 0) {
            return;
          }
          reader = ::fork();
          if (reader == 0) {
            // Waits for a writer; exits with the number of bytes it got.
            const int fd = ::open(name.c_str(), O_RDONLY);
            char got[16];
            const ssize_t size = fd < 0 ? -1 : ::read(fd, got, sizeof got);
            ::_exit(static_cast<int>(size < 0 ? 100 : size));
          }
          testing::waitUntilSleeping(reader);
        };
        const SaveResult result = save(name);
        openHook = nullptr;
        const bool refused = result.systemError == EACCES &&
                             std::strcmp(saveErrorText(result),
                                         "it is a FIFO (pal256 writes regular "
                                         "files only)") == 0;
        // The reader still waits in open (or has yet to reach it): a writer
        // gets in, and its one byte is all the reader reads. A reader the save
        // had woken would have read nothing and gone, and no writer would get
        // in.
        int writer = -1;
        for (int tries = 0; writer < 0 && tries < 500; ++tries) {
          writer = ::open(name.c_str(), O_WRONLY | O_NONBLOCK);
          if (writer < 0) {
            ::usleep(10000);
          }
        }
        const bool waiting = writer >= 0 && ::write(writer, "x", 1) == 1;
        (void)::close(writer);
        int readerStatus = 0;
        (void)::waitpid(reader, &readerStatus, 0);
        return refused && waiting && WIFEXITED(readerStatus) &&
                       WEXITSTATUS(readerStatus) == 1
                   ? 0
                   : 1;
      });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(statOf(name).st_mode & S_IFMT, static_cast<mode_t>(S_IFIFO));
  EXPECT_EQ(dir.names(), std::set<std::string>{"out.pcx"});
}

// A file with a second name is opened for writing; a FIFO with no reader
// made there between the look and the open fails that open (ENXIO): the
// name is looked at again, and the FIFO refused as one.
TEST(SaveFileLinuxTest, FifoSwappedInWithoutAReaderIsLookedAtAgain) {
  TempDir dir;
  const std::string name = dir / "out.pcx";
  writeFile(name, kOldBytes);
  ASSERT_EQ(::link(name.c_str(), (dir / "other").c_str()), 0);
  // The child's status: 0 if refused as a FIFO, else 1.
  const int status = testing::runInChild(
      [] {},
      [&] {
        bool swapped = false;
        openHook = [&](const char* path, int) {
          if (!swapped && name == path) {
            swapped = true;
            (void)::unlink(name.c_str());
            (void)::mkfifo(name.c_str(), 0600);
          }
        };
        const SaveResult result = save(name);
        openHook = nullptr;
        return std::strcmp(saveErrorText(result),
                           "it is a FIFO (pal256 writes regular files only)") ==
                       0
                   ? 0
                   : 1;
      });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(statOf(name).st_mode & S_IFMT, static_cast<mode_t>(S_IFIFO));
  EXPECT_EQ(readFile(dir / "other"), kOldBytes);
}

// Where the user may not change a new file's mode (a FAT or exFAT volume
// mounted for everyone by root, a CIFS share of a fixed owner), a new file
// is still made, with the mode any new file gets there: the save makes it
// as any program would, and changes no mode.
TEST(SaveFileLinuxTest, NewFileIsMadeAsAnyNewFileIsMade) {
  TempDir dir;
  const std::string name = dir / "out.pcx";
  // The child's status: the bits the new file gives its group and others,
  // or 100 if not saved.
  const int status = testing::runInChild(
      [] {},
      [&] {
        (void)::umask(027);
        fchmodHook = [](int) { return EPERM; };
        const SaveResult result = save(name);
        fchmodHook = nullptr;
        return result.ok() ? static_cast<int>(statOf(name).st_mode & 077) : 100;
      });
  EXPECT_EQ(status, 040) << std::oct << status;
  EXPECT_EQ(statOf(name).st_mode & 0700, 0600u);
  EXPECT_EQ(readFile(name), kSavedBytes);
  EXPECT_EQ(dir.names(), std::set<std::string>{"out.pcx"});
}

// A name that others keep taking whenever the new file is about to take it,
// and freeing again, is looked at a few times, then given up on with EEXIST
// and a word on why; no temporary is left.
TEST(SaveFileLinuxTest, NameThatKeepsChangingIsGivenUp) {
  TempDir dir;
  const std::string name = dir / "out.pcx";
  // The child's status: 0 if the save failed as it should, else 1.
  const int status = testing::runInChild(
      [] {},
      [&] {
        // Taken while the temporary is written, freed as it is removed (the
        // hooks' own calls aside).
        bool taking = false;
        writeHook = [&](int) {
          if (!taking) {
            taking = true;
            writeFile(name, kOldBytes);
            taking = false;
          }
        };
        unlinkHook = [&] {
          if (!taking) {
            taking = true;
            (void)::unlink(name.c_str());
            taking = false;
          }
        };
        const SaveResult result = save(name);
        writeHook = nullptr;
        unlinkHook = nullptr;
        return result.systemError == EEXIST &&
                       std::string(saveErrorText(result)) ==
                           "other programs kept changing the name"
                   ? 0
                   : 1;
      });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(dir.names().empty());
}

// A file written in place (here: one with a second name) is whole when a
// signal ends the program: one that comes after the file was emptied waits
// until its bytes are in.
TEST(SaveFileLinuxTest, EndingSignalDuringAWriteInPlaceLeavesTheFileWhole) {
  for (const int signal : {SIGINT, SIGTERM, SIGALRM}) {
    SCOPED_TRACE(::strsignal(signal));
    TempDir dir;
    const std::string name = dir / "out.pcx";
    writeFile(name, kOldBytes);
    ASSERT_EQ(::link(name.c_str(), (dir / "other").c_str()), 0);
    const int status = testing::shellStatusOfChild([&] {
      const rlimit noCore{0, 0};
      (void)::setrlimit(RLIMIT_CORE, &noCore);
      ftruncateHook = [signal](int) { (void)::raise(signal); };
      (void)save(name);
      return 0;  // not reached
    });
    EXPECT_EQ(status, 128 + signal);
    EXPECT_EQ(readFile(name), kSavedBytes);
    EXPECT_EQ(readFile(dir / "other"), kSavedBytes);
  }
}

// While its bytes are written, a temporary that replaces a file is the
// user's alone (mode 0600), whatever mode the file it becomes will have. (A
// new file's temporary is made as any new file is: see
// NewFileIsMadeAsAnyNewFileIsMade.)
TEST(SaveFileLinuxTest, ReplacingTemporaryIsPrivateWhileItsBytesAreWritten) {
  TempDir dir;
  const std::string name = dir / "out.pcx";
  writeFile(name, kOldBytes);
  ASSERT_EQ(::chmod(name.c_str(), 0664), 0);
  // The child's status: the bits the temporary gave its group and others at
  // its first write (0: none), or 100 if not saved, 101 if not seen.
  const int status =
      testing::runInChild([] {},
                          [&] {
                            (void)::umask(002);
                            int seen = -1;
                            writeHook = [&seen](int fd) {
                              struct stat info {};
                              if (seen < 0 && ::fstat(fd, &info) == 0) {
                                seen = static_cast<int>(info.st_mode & 077);
                              }
                            };
                            const SaveResult result = save(name);
                            writeHook = nullptr;
                            return !result.ok() ? 100 : seen < 0 ? 101 : seen;
                          });
  EXPECT_EQ(status, 0) << "group and others had 0" << std::oct << status;
  EXPECT_EQ(statOf(name).st_mode & 0777, 0664u);
  EXPECT_EQ(readFile(name), kSavedBytes);
}

// What stands under the name before a save, in the cases below.
enum class Before { kNothing, kOwnFile, kLinkedFile };

const char* nameOf(Before before) {
  return before == Before::kNothing   ? "a new file"
         : before == Before::kOwnFile ? "a replaced file"
                                      : "a file written in place";
}

// Makes what `before` says under `name`, a file with a second name being
// written in place.
void make(Before before, const TempDir& dir, const std::string& name) {
  if (before != Before::kNothing) {
    writeFile(name, kOldBytes);
  }
  if (before == Before::kLinkedFile) {
    ASSERT_EQ(::link(name.c_str(), (dir / "other").c_str()), 0);
  }
}

std::set<std::string> namesAfter(Before before) {
  return before == Before::kLinkedFile
             ? std::set<std::string>{"other", "out.pcx"}
             : std::set<std::string>{"out.pcx"};
}

// Runs `check(before, dir, name)` for a new file, a replaced one and one
// written in place, each in a folder of its own.
template <typename Check>
void forEachKindOfSave(const Check& check) {
  for (const Before before :
       {Before::kNothing, Before::kOwnFile, Before::kLinkedFile}) {
    SCOPED_TRACE(nameOf(before));
    TempDir dir;
    const std::string name = dir / "out.pcx";
    make(before, dir, name);
    check(before, dir, name);
  }
}

// A replacing file reaches the disk before it takes the name: the one
// descriptor the save created is flushed, then closed, then renamed over
// the old file, in that order.
TEST(SaveFileLinuxTest, ReplacingFileIsFlushedBeforeItTakesTheName) {
  TempDir dir;
  const std::string name = dir / "out.pcx";
  writeFile(name, kOldBytes);
  // The child's status: 0 if the calls came in order, else what came.
  const int status = testing::runInChild(
      [] {},
      [&] {
        int created = -1;
        std::string calls;
        openedHook = [&](int flags, int fd) {
          created = (flags & O_CREAT) != 0 ? fd : created;
        };
        fsyncHook = [&](int fd) {
          calls += fd == created ? "flush " : "other ";
        };
        closeHook = [&](int fd) {
          calls += fd == created ? "close " : "";
          return 0;
        };
        renameHook = [&] { calls += "rename "; };
        const SaveResult result = save(name);
        openedHook = nullptr;
        fsyncHook = nullptr;
        closeHook = nullptr;
        renameHook = nullptr;
        return result.ok() && calls.rfind("flush close rename ", 0) == 0 ? 0
                                                                         : 1;
      });
  EXPECT_EQ(status, 0) << "not flushed, closed and renamed in that order";
  EXPECT_EQ(readFile(name), kSavedBytes);
}

// A close that fails (a full disk may first show there, on NFS) fails the
// save: a new or replacing file never takes the name, and the old file
// stays; a file written in place says the save failed.
TEST(SaveFileLinuxTest, FailedCloseFailsTheSave) {
  forEachKindOfSave(
      [](Before before, const TempDir& dir, const std::string& name) {
        // The child's status: the save's error.
        const int error = testing::runInChild(
            [] {},
            [&] {
              std::set<int> writing;  // descriptors opened for writing
              openedHook = [&](int flags, int fd) {
                if ((flags & O_ACCMODE) != O_RDONLY) {
                  writing.insert(fd);
                }
              };
              bool failed = false;
              closeHook = [&](int fd) {
                const bool now = !failed && writing.count(fd) > 0;
                failed = failed || now;
                return now ? EIO : 0;
              };
              const int saved = save(name).systemError;
              openedHook = nullptr;
              closeHook = nullptr;
              return saved;
            });
        EXPECT_EQ(error, EIO) << std::strerror(error);
        if (before == Before::kNothing) {
          EXPECT_TRUE(dir.names().empty());
        } else {
          EXPECT_EQ(readFile(name),
                    before == Before::kOwnFile ? kOldBytes : kSavedBytes);
          EXPECT_EQ(dir.names(), namesAfter(before));
        }
      });
}

// A write that writes only part of what it was given, once, is taken up
// where it stopped: every file holds exactly the bytes.
TEST(SaveFileLinuxTest, ShortWriteIsTakenUpWhereItStopped) {
  forEachKindOfSave([](Before before, const TempDir& dir,
                       const std::string& name) {
    const int error =
        testing::runInChild([] {},
                            [&] {
                              bool cut = false;
                              writeLimit = [&cut](std::size_t size) {
                                const std::size_t limit =
                                    cut ? size : std::min<std::size_t>(size, 4);
                                cut = true;
                                return limit;
                              };
                              const int saved = save(name).systemError;
                              writeLimit = nullptr;
                              return saved != 0 ? saved : cut ? 0 : 100;
                            });
    EXPECT_EQ(error, 0) << "100: nothing written";
    EXPECT_EQ(readFile(name), kSavedBytes);
    EXPECT_EQ(dir.names(), namesAfter(before));
  });
}

// Root's own file, which its temporary may not take over (a group root is
// not in, say): written in place instead, by a second open of the name for
// writing. A write-protected second name of another file, renamed over the
// name just before that open, is not written through: the save looks
// again, and refuses it.
TEST(SaveFileLinuxTest, FileSwappedInBeforeTheReopenIsNotWrittenThrough) {
  TempDir dir;
  const std::string name = dir / "out.pcx";
  const std::string kept = dir / "kept";
  const std::string keptsLink = dir / "kept-link";
  writeFile(name, kOldBytes);
  writeFile(kept, kOldBytes);
  ASSERT_EQ(::chmod(kept.c_str(), 0444), 0);
  ASSERT_EQ(::link(kept.c_str(), keptsLink.c_str()), 0);
  // The child's status: 0 if refused as write-protected after the swap.
  const int status = testing::runInChild(
      [] {},
      [&] {
        fchownHook = [](int) { return EPERM; };
        bool swapped = false;
        openHook = [&](const char* path, int flags) {
          if (!swapped && name == path && (flags & O_ACCMODE) == O_WRONLY) {
            swapped = true;
            fchownHook = nullptr;
            (void)::rename(keptsLink.c_str(), name.c_str());
          }
        };
        const SaveResult result = save(name);
        openHook = nullptr;
        fchownHook = nullptr;
        return swapped && !result.ok() &&
                       std::string(saveErrorText(result)) ==
                           "it is write-protected"
                   ? 0
                   : 1;
      });
  EXPECT_EQ(status, 0) << "not refused after the swap";
  EXPECT_EQ(readFile(kept), kOldBytes) << "written through the swapped name";
  EXPECT_EQ(dir.names(), (std::set<std::string>{"kept", "out.pcx"}));
}

}  // namespace
}  // namespace pal256
