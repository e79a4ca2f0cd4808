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

// The rules the kernel keeps for folders that everyone may write to and
// that have the sticky bit, such as /tmp (Linux's protected_symlinks,
// protected_regular and protected_fifos), kept here whatever the system's
// settings: a symbolic link, regular file or FIFO found there under the
// name may be another user's trap, unless it belongs to the user or to the
// folder's owner. `entry` is what stands under the name in `name`'s folder.
// Returns 0, EACCES if the rules refuse it, or the error of the folder's
// stat.
int sharedFolderCheck(const char* name, const struct stat& entry) {
  const uid_t user = ::geteuid();
  if (entry.st_uid == user) {
    return 0;  // most files, and no further system call
  }
  Path folderName;
  folderOf(name, folderName);
  struct stat folder {};
  if (::stat(folderName, &folder) != 0) {
    return errno;
  }
  const bool shared =
      (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return shared && entry.st_uid != folder.st_uid ? EACCES : 0;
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
// other way out. While it exists, the signals that end a program (SIGINT,
// SIGTERM, SIGHUP, SIGQUIT) wait, so that none leaves it behind: one that
// arrives ends the process as soon as the temporary is renamed or removed.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  ~TemporaryFile() { discard(); }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // Creates the empty file beside `name`, mode 0600. Returns 0 or the
  // error number.
  int create(const char* name) {
    sigset_t ending;
    sigemptyset(&ending);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
      sigaddset(&ending, signal);
    }
    (void)::sigprocmask(SIG_BLOCK, &ending, &previousMask_);
    signalsHeld_ = true;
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
    discard();
    return error;
  }

  [[nodiscard]] int fd() const { return fd_; }

  // Writes `bytes`, flushes them to the disk if `flush`, and renames the
  // file over `name`. Returns 0 or the first error number; on an error the
  // temporary is removed and `name` keeps what it had.
  int finish(const char* name, const std::uint8_t* bytes, std::size_t size,
             bool flush) {
    int error = writeAll(fd_, bytes, size);
    if (error == 0 && flush && ::fsync(fd_) != 0) {
      error = errno;
    }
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

  // Closes and removes the file if it is still there, and lets any signal
  // that waited meanwhile through.
  void discard() {
    if (fd_ >= 0) {
      (void)::close(fd_);
      fd_ = -1;
    }
    if (path_[0] != '\0') {
      (void)::unlink(path_);
      path_[0] = '\0';
    }
    if (signalsHeld_) {
      signalsHeld_ = false;
      (void)::sigprocmask(SIG_SETMASK, &previousMask_, nullptr);
    }
  }

 private:
  Path path_{};
  int fd_ = -1;
  bool signalsHeld_ = false;
  sigset_t previousMask_{};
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
  // The group first: changing it may clear set-id bits that the mode sets.
  // The mode last: on a file with an access-control list its group bits are
  // the list's mask, which the copied list has set already.
  if (::fchown(fd, static_cast<uid_t>(-1), info.st_gid) != 0) {
    return errno;
  }
  if (const int error = copyFileMetadata(existing, fd); error != 0) {
    return error;
  }
  return ::fchmod(fd, info.st_mode & kPermissionBits) == 0 ? 0 : errno;
}

// `name` is a regular file, open for writing as `existing`, that the user
// owns under this one name: replaced atomically where the result looks the
// same as writing it in place would, else written in place.
int replaceOwnFile(const char* name, int existing, const struct stat& info,
                   const std::uint8_t* bytes, std::size_t size) {
  TemporaryFile temporary;
  if (const int error = temporary.create(name); error != 0) {
    // A folder that takes no new files may still hold a writable file.
    return error == EACCES || error == EPERM
               ? truncateWriteAndClose(existing, bytes, size)
               : closeWith(existing, error);
  }
  if (const int error = takeOverAttributes(temporary.fd(), existing, info);
      error != 0) {
    temporary.discard();
    return isNotPermitted(error) ? truncateWriteAndClose(existing, bytes, size)
                                 : closeWith(existing, error);
  }
  (void)::close(existing);  // opened for writing only; nothing was written
  // The bytes reach the disk before the rename, so that a crash leaves the
  // old file or the new one under the name, never an empty one.
  return temporary.finish(name, bytes, size, /*flush=*/true);
}

// Nothing stands under `name`: the bytes go to a new file, which gets the
// permissions any newly created file gets there.
int saveNewFile(const char* name, const std::uint8_t* bytes, std::size_t size) {
  Path folder;
  folderOf(name, folder);
  const mode_t mode = newFileMode(folder);
  TemporaryFile temporary;
  if (const int error = temporary.create(name); error != 0) {
    return error;
  }
  if (::fchmod(temporary.fd(), mode) != 0) {
    return errno;
  }
  return temporary.finish(name, bytes, size, /*flush=*/false);
}

// `name` is a symbolic link: written through, as any program writing to it
// would, unless the shared-folder rules refuse the link. Only the user's
// own link may create its target.
int writeThroughLink(const char* name, const std::uint8_t* bytes,
                     std::size_t size) {
  struct stat link {};
  if (::lstat(name, &link) != 0) {
    return errno;
  }
  if (!S_ISLNK(link.st_mode)) {
    return EAGAIN;  // changed under our feet; the run may be tried again
  }
  if (const int error = sharedFolderCheck(name, link); error != 0) {
    return error;
  }
  const int create = link.st_uid == ::geteuid() ? O_CREAT : 0;
  const int fd = ::open(
      name, O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC | O_NONBLOCK | create,
      kNewFileMode);
  if (fd < 0) {
    return errno;
  }
  if (::fcntl(fd, F_SETFL, 0) != 0) {  // O_NONBLOCK was for the open only
    return closeWith(fd, errno);
  }
  return writeAndClose(fd, bytes, size);
}

int save(const char* name, const std::uint8_t* bytes, std::size_t size) {
  // Opening for writing is what decides whether the user may write the
  // file; what gets done next is decided on what that open found, not on an
  // earlier look at the name. Nothing is created or truncated yet, and a
  // FIFO with no reader fails at once (ENXIO) instead of waiting for one.
  const int existing =
      ::open(name, O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (existing < 0) {
    if (errno == ENOENT) {
      return saveNewFile(name, bytes, size);
    }
    if (errno == ELOOP || errno == EMLINK) {  // EMLINK: FreeBSD's
      return writeThroughLink(name, bytes, size);
    }
    return errno;
  }

  struct stat info {};
  if (::fstat(existing, &info) != 0) {
    return closeWith(existing, errno);
  }
  if (S_ISREG(info.st_mode) || S_ISFIFO(info.st_mode)) {
    if (const int error = sharedFolderCheck(name, info); error != 0) {
      return closeWith(existing, error);
    }
  }
  if (!S_ISREG(info.st_mode)) {
    // A device or a FIFO with a reader: written like any program would.
    if (::fcntl(existing, F_SETFL, 0) != 0) {
      return closeWith(existing, errno);
    }
    return writeAndClose(existing, bytes, size);
  }
  if (info.st_uid == ::geteuid() && info.st_nlink == 1) {
    return replaceOwnFile(name, existing, info, bytes, size);
  }
  // Renaming over it would take it from its owner or split its links.
  return truncateWriteAndClose(existing, bytes, size);
}

}  // namespace

SaveResult saveFile(const char* name, const std::uint8_t* bytes,
                    std::size_t size) {
  const WriteSignalsIgnored writeSignalsIgnored;
  return {save(name, bytes, size)};
}

const char* saveErrorText(SaveResult result) {
  return std::strerror(result.systemError);
}

}  // namespace pal256
