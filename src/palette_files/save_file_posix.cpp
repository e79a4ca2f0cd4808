// saveFile for POSIX systems (Linux, macOS, the BSDs).
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <numeric>

#include "palette_files/file_metadata.h"
#include "palette_files/save_file.h"
#include "palette_files/save_plan.h"

namespace pal256 {
namespace {

constexpr mode_t kPrivateMode = 0600;  // the temporary's, until it is done
constexpr mode_t kPermissionBits = 0777;
constexpr int kTemporaryNameAttempts = 100;
constexpr std::size_t kRandomNameBytes = 8;  // 16 hex digits in the name

// Writes all of `bytes` to `fd`, resuming after short writes. Returns 0 or
// the error number.
int writeAll(int fd, const std::uint8_t* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    if (written == 0) {
      return EIO;  // no progress and no reason: give up
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return 0;
}

// Writes and closes `fd`; returns 0 or the first error number. The fd is
// closed in every case.
int writeAndClose(int fd, const std::uint8_t* bytes, std::size_t size) {
  const int writeError = writeAll(fd, bytes, size);
  // A full disk may first show at close, so its result counts too.
  if (::close(fd) != 0 && writeError == 0) {
    return errno;
  }
  return writeError;
}

// Empties the regular file open as `fd`, then writes and closes it.
int truncateWriteAndClose(int fd, const std::uint8_t* bytes, std::size_t size) {
  if (::ftruncate(fd, 0) != 0) {
    const int error = errno;
    (void)::close(fd);
    return error;
  }
  return writeAndClose(fd, bytes, size);
}

// Closes `fd` and passes `error` on.
int closeWith(int fd, int error) {
  (void)::close(fd);
  return error;
}

// A pipe whose reader has gone and a file that would outgrow the size limit
// fail the write (EPIPE, EFBIG) like a full disk does, instead of killing
// the process without a word, for as long as a save lasts.
class WriteSignalsIgnored {
 public:
  WriteSignalsIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    (void)::sigaction(SIGPIPE, &ignore, &previousPipe_);
    (void)::sigaction(SIGXFSZ, &ignore, &previousFileSize_);
  }
  ~WriteSignalsIgnored() {
    (void)::sigaction(SIGXFSZ, &previousFileSize_, nullptr);
    (void)::sigaction(SIGPIPE, &previousPipe_, nullptr);
  }
  WriteSignalsIgnored(const WriteSignalsIgnored&) = delete;
  WriteSignalsIgnored& operator=(const WriteSignalsIgnored&) = delete;

 private:
  struct sigaction previousPipe_ {};
  struct sigaction previousFileSize_ {};
};

// Room for any path the system accepts, with the temporary suffix.
constexpr std::size_t kMaxPath = PATH_MAX;
using Path = char[kMaxPath];

// The folder that holds `name`: "." for a bare name.
void folderOf(const char* name, Path& folder) {
  const char* const slash = std::strrchr(name, '/');
  if (slash == nullptr) {
    (void)std::snprintf(folder, sizeof folder, ".");
    return;
  }
  // "/name" is in "/"; a longer folder fits, being part of `name`.
  const int length = slash == name ? 1 : static_cast<int>(slash - name);
  (void)std::snprintf(folder, sizeof folder, "%.*s", length, name);
}

// "dir/name" -> "dir/.name.<16 hex digits>": hidden, unpredictable, and in
// the same folder so that the final rename stays within one file system.
// Returns 0, or ENAMETOOLONG if it does not fit, or the error of the
// system's random source.
int temporaryName(const char* name, Path& temporary) {
  unsigned char random[kRandomNameBytes];
  if (::getentropy(random, sizeof random) != 0) {
    return errno;
  }
  const unsigned long long bits =
      std::accumulate(std::begin(random), std::end(random), 0ULL,
                      [](unsigned long long sum, unsigned char byte) {
                        return (sum << 8U) | byte;
                      });
  const char* const slash = std::strrchr(name, '/');
  const int folderLength =
      slash == nullptr ? 0 : static_cast<int>(slash - name) + 1;
  const int length =
      std::snprintf(temporary, sizeof temporary, "%.*s.%s.%016llx",
                    folderLength, name, name + folderLength, bits);
  return length >= 0 && static_cast<std::size_t>(length) < sizeof temporary
             ? 0
             : ENAMETOOLONG;
}

// A temporary file beside the name being saved: private to the user under
// a name nobody can guess until it takes the name, and removed on every
// other way out.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  ~TemporaryFile() { discard(); }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // Creates the empty file beside `name`, mode 0600: it stays so while its
  // bytes are written. Returns 0 or the error number.
  int create(const char* name) {
    int error = EEXIST;
    for (int attempt = 0; attempt < kTemporaryNameAttempts && error == EEXIST;
         ++attempt) {
      error = temporaryName(name, path_);
      if (error == 0) {
        fd_ = ::open(
            path_,
            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
            kPrivateMode);
        if (fd_ >= 0) {
          return 0;
        }
        error = errno;
      }
      path_[0] = '\0';  // not ours: never to be removed
    }
    return error;
  }

  [[nodiscard]] int fd() const { return fd_; }

  // Flushes the file to the disk if `flush` (its bytes and what was set on
  // it since), closes it and renames it over `name`. Returns 0 or the first
  // error number; on an error the temporary is removed and `name` keeps
  // what it had.
  int commit(const char* name, bool flush) {
    int error = flush && ::fsync(fd_) != 0 ? errno : 0;
    const int closing = fd_;
    fd_ = -1;
    if (::close(closing) != 0 && error == 0) {
      error = errno;  // a full disk may first show at close
    }
    if (error == 0 && ::rename(path_, name) == 0) {
      path_[0] = '\0';  // it is `name` now
    } else if (error == 0) {
      error = errno;
    }
    discard();
    return error;
  }

  // Closes and removes the file if it is still there.
  void discard() {
    if (fd_ >= 0) {
      (void)::close(fd_);
      fd_ = -1;
    }
    if (path_[0] != '\0') {
      (void)::unlink(path_);
      path_[0] = '\0';
    }
  }

 private:
  Path path_{};
  int fd_ = -1;
};

// Whether a failure to give the new file what the old one had means "not
// allowed here" (the user is not in the group, an attribute is the
// system's), so that writing in place, which keeps everything, is the
// right way on. Anything else (an I/O error, a full disk) fails the save.
bool isNotPermitted(int error) {
  // ENOTSUP and EOPNOTSUPP are one number on Linux, two on macOS and BSD.
  // NOLINTNEXTLINE(misc-redundant-expression)
  return error == EPERM || error == EACCES || error == ENOTSUP ||
         error == EOPNOTSUPP;
}

// Gives the temporary file `fd` the group, extended attributes (with the
// access-control list) and permission bits of the file `existing` that it
// replaces. Returns 0 or the error number of the first that failed.
int takeOverAttributes(int fd, int existing, const struct stat& info) {
  // The group first: the system may clear set-id bits when a file changes
  // group, and the mode below carries none anyway. The mode last: on a file
  // with an access-control list its group bits are the list's mask, which
  // the copied list has set already.
  if (::fchown(fd, static_cast<uid_t>(-1), info.st_gid) != 0) {
    return errno;
  }
  if (const int error = copyFileMetadata(existing, fd); error != 0) {
    return error;
  }
  return ::fchmod(fd, info.st_mode & kPermissionBits) == 0 ? 0 : errno;
}

// The result of a save that ended with `error` (0: saved).
SaveResult resultOf(int error) { return SaveResult{error, nullptr}; }

SaveResult refused(Refusal why) { return SaveResult{EACCES, refusalText(why)}; }

// `name` is a regular file of the user's, open for writing as `existing`:
// replaced by a new file that looks the same, else written in place or
// refused, as the plan says. The temporary stays private while its bytes
// are written; then it takes the group, attributes and mode; then it and
// all that reach the disk; then it takes the name.
SaveResult replaceOwnFile(const char* name, int existing,
                          const struct stat& info, const SavePlan& plan,
                          const std::uint8_t* bytes, std::size_t size) {
  // Where a new file cannot look like the old one (a folder that takes no
  // new files, a group or attribute the user may not give).
  const auto cannotReplace = [&] {
    if (plan.inPlaceIfReplaceFails) {
      return resultOf(truncateWriteAndClose(existing, bytes, size));
    }
    (void)::close(existing);
    return refused(plan.refusal);
  };
  TemporaryFile temporary;
  if (const int error = temporary.create(name); error != 0) {
    return error == EACCES || error == EPERM
               ? cannotReplace()
               : resultOf(closeWith(existing, error));
  }
  if (const int error = writeAll(temporary.fd(), bytes, size); error != 0) {
    return resultOf(closeWith(existing, error));
  }
  if (const int error = takeOverAttributes(temporary.fd(), existing, info);
      error != 0) {
    temporary.discard();
    return isNotPermitted(error) ? cannotReplace()
                                 : resultOf(closeWith(existing, error));
  }
  (void)::close(existing);  // opened for writing only; nothing was written
  // Flushed before the rename, so that a crash leaves the old file or the
  // new one under the name, never an empty one.
  return resultOf(temporary.commit(name, /*flush=*/true));
}

// Nothing stands under `name`: the bytes go to a new file, which then gets
// the permissions any newly created file gets there.
int saveNewFile(const char* name, const std::uint8_t* bytes, std::size_t size) {
  Path folder;
  folderOf(name, folder);
  const mode_t mode = newFileMode(folder);
  TemporaryFile temporary;
  if (const int error = temporary.create(name); error != 0) {
    return error;
  }
  if (const int error = writeAll(temporary.fd(), bytes, size); error != 0) {
    return error;
  }
  if (::fchmod(temporary.fd(), mode) != 0) {
    return errno;
  }
  return temporary.commit(name, /*flush=*/false);
}

// For the length of a save, every signal that would end the process waits:
// none can leave a temporary behind or a file written in place half-way.
// One that came meanwhile ends the process as it would have, once the save
// is over. Left out: the faults a program's own code raises (SIGSEGV and
// the like), which cannot wait, and SIGPIPE and SIGXFSZ, which a save
// ignores (WriteSignalsIgnored): blocked, they would stay pending and kill
// the process once their default action is back. The mask is the
// process's: saveFile is for a process of one thread.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld() {
    sigset_t held;
    sigfillset(&held);
    for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS,
                             SIGABRT, SIGPIPE, SIGXFSZ}) {
      sigdelset(&held, signal);
    }
    held_ = ::sigprocmask(SIG_BLOCK, &held, &previous_) == 0;
  }
  ~EndingSignalsHeld() { release(); }
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

  // Lets the signals through now: before a write that may wait (a FIFO, a
  // device), which Ctrl+C must still be able to end.
  void release() {
    if (held_) {
      held_ = false;
      (void)::sigprocmask(SIG_SETMASK, &previous_, nullptr);
    }
  }

 private:
  sigset_t previous_{};
  bool held_ = false;
};

// Writes the FIFO or device open as `fd` as any program would. A write
// there may wait for ever, so signals are let through first, and the
// open's O_NONBLOCK is dropped.
int writeDevice(int fd, const std::uint8_t* bytes, std::size_t size,
                EndingSignalsHeld& signalsHeld) {
  signalsHeld.release();
  if (::fcntl(fd, F_SETFL, 0) != 0) {
    return closeWith(fd, errno);
  }
  return writeAndClose(fd, bytes, size);
}

// Writes what a symbolic link, opened through as `fd`, leads to: a regular
// file is emptied and written with signals held, anything else as a device.
int writeLinkTarget(int fd, const std::uint8_t* bytes, std::size_t size,
                    EndingSignalsHeld& signalsHeld) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    return closeWith(fd, errno);
  }
  return S_ISREG(info.st_mode) ? truncateWriteAndClose(fd, bytes, size)
                               : writeDevice(fd, bytes, size, signalsHeld);
}

// Whether a refused open of `name` without following links met a link:
// ELOOP, and FreeBSD's EMLINK and NetBSD's EFTYPE for the same.
bool isLinkRefusal(int error) {
#ifdef EFTYPE
  if (error == EFTYPE) {
    return true;
  }
#endif
  return error == ELOOP || error == EMLINK;
}

// What stands in `name`'s folder, for the plan.
int folderFacts(const char* name, PosixFolder& facts) {
  Path folderName;
  folderOf(name, folderName);
  struct stat folder {};
  if (::stat(folderName, &folder) != 0) {
    return errno;
  }
  facts.owner = folder.st_uid;
  facts.sticky = (folder.st_mode & S_ISVTX) != 0;
  facts.groupWritable = (folder.st_mode & S_IWGRP) != 0;
  facts.othersWritable = (folder.st_mode & S_IWOTH) != 0;
  return 0;
}

PosixEntryKind kindOf(mode_t mode) {
  if (S_ISREG(mode)) {
    return PosixEntryKind::kRegular;
  }
  return S_ISFIFO(mode) ? PosixEntryKind::kFifo : PosixEntryKind::kOther;
}

SaveResult save(const char* name, const std::uint8_t* bytes, std::size_t size,
                EndingSignalsHeld& signalsHeld) {
  // Opening for writing is what decides whether the user may write the
  // file; what gets done next is decided on what that open found, not on an
  // earlier look at the name. Nothing is created or truncated yet, and a
  // FIFO with no reader fails at once (ENXIO) instead of waiting for one.
  const int existing =
      ::open(name, O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  PosixEntry entry;
  struct stat info {};
  if (existing >= 0) {
    if (::fstat(existing, &info) != 0) {
      return resultOf(closeWith(existing, errno));
    }
    entry = {kindOf(info.st_mode), info.st_uid, info.st_nlink};
  } else if (errno == ENOENT) {
    entry.kind = PosixEntryKind::kNone;
  } else if (isLinkRefusal(errno)) {
    if (::lstat(name, &info) != 0) {
      return resultOf(errno);
    }
    if (!S_ISLNK(info.st_mode)) {
      return resultOf(EAGAIN);  // changed under our feet; try the run again
    }
    entry = {PosixEntryKind::kSymbolicLink, info.st_uid, info.st_nlink};
  } else {
    return resultOf(errno);
  }
  PosixFolder folder;
  if (entry.kind != PosixEntryKind::kNone) {
    if (const int error = folderFacts(name, folder); error != 0) {
      return resultOf(existing >= 0 ? closeWith(existing, error) : error);
    }
  }

  const SavePlan plan = planPosixSave(entry, folder, ::geteuid());
  switch (plan.action) {
    case SaveAction::kCreate:
      return resultOf(saveNewFile(name, bytes, size));
    case SaveAction::kReplace:
      return replaceOwnFile(name, existing, info, plan, bytes, size);
    case SaveAction::kWriteInPlace:
      return resultOf(truncateWriteAndClose(existing, bytes, size));
    case SaveAction::kWriteThrough:
      break;
    case SaveAction::kRefuse:
      if (existing >= 0) {
        (void)::close(existing);
      }
      return refused(plan.refusal);
  }
  if (existing >= 0) {
    // What the plan writes through is never a regular file.
    return resultOf(writeDevice(existing, bytes, size, signalsHeld));
  }
  // A symbolic link: opened through, without O_TRUNC, so that only a
  // regular file it leads to is emptied, and that with signals held.
  const int fd = ::open(name,
                        O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK |
                            (plan.mayCreateTarget ? O_CREAT : 0),
                        kNewFileMode);
  if (fd < 0) {
    return resultOf(errno);
  }
  return resultOf(writeLinkTarget(fd, bytes, size, signalsHeld));
}

}  // namespace

SaveResult saveFile(const char* name, const std::uint8_t* bytes,
                    std::size_t size) {
  const WriteSignalsIgnored writeSignalsIgnored;
  EndingSignalsHeld signalsHeld;
  return save(name, bytes, size, signalsHeld);
}

const char* saveErrorText(SaveResult result) {
  const char* const text = std::strerror(result.systemError);
  if (result.why == nullptr) {
    return text;
  }
  static char withWhy[256];  // NOLINT: the text lives until the next call
  (void)std::snprintf(withWhy, sizeof withWhy, "%s (%s)", text, result.why);
  return withWhy;
}

}  // namespace pal256
