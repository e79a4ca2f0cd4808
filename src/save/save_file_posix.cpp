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

#include "save/posix_system.h"
#include "save/save_file.h"
#include "save/save_plan.h"

namespace pal256 {
namespace {

constexpr mode_t kPrivateMode = 0600;  // the temporary's, until it is done
constexpr mode_t kPermissionBits = 0777;
// How often a save looks at a name that others keep changing under it.
constexpr int kLooks = 4;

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

// Empties the regular file open as `fd`, writes and closes it; returns 0 or
// the first error number. The fd is closed in every case.
int writeInPlace(int fd, const std::uint8_t* bytes, std::size_t size) {
  int error = ::ftruncate(fd, 0) == 0 ? writeAll(fd, bytes, size) : errno;
  // A full disk may first show at close, so its result counts too.
  if (::close(fd) != 0 && error == 0) {
    error = errno;
  }
  return error;
}

// Room for any path the system accepts, with the temporary suffix.
using Path = char[PATH_MAX];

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
  unsigned long long bits = 0;
  if (::getentropy(&bits, sizeof bits) != 0) {
    return errno;
  }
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

// A temporary file beside the name being saved, holding the bytes: private
// to the user under a name nobody can guess until it takes the name, and
// removed on every other way out.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  ~TemporaryFile() { discard(); }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  [[nodiscard]] int fd() const { return fd_; }

  // Makes the file beside `name`, mode 0600, under a name nobody can guess,
  // and writes `bytes` to it. Returns 0 or the error number.
  int write(const char* name, const std::uint8_t* bytes, std::size_t size) {
    int error = temporaryName(name, path_);
    if (error == 0) {
      // 64 random bits: a name taken already (EEXIST) is someone's attempt
      // to guess, which the save's next look survives.
      fd_ = ::open(
          path_,
          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
          kPrivateMode);
      error = fd_ >= 0 ? writeAll(fd_, bytes, size) : errno;
    }
    if (fd_ < 0) {
      path_[0] = '\0';  // not ours: never to be removed
    }
    return error;
  }

  // Flushes the file to the disk if `flush`, closes it and gives it `name`:
  // replacing what is there, or only while the name is free. Returns 0,
  // EEXIST if the name was taken, or the error number; the file is gone
  // unless it took the name.
  int commit(const char* name, bool flush, bool replace) {
    int error = flush ? flushToDisk(fd_) : 0;
    const int closing = fd_;
    fd_ = -1;
    // A full disk may first show at close (NFS), before the name is given.
    if (::close(closing) != 0 && error == 0) {
      error = errno;
    }
    if (error == 0) {
      error = takeName(name, replace);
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
  // Renames the file to `name`, over what is there if `replace`, else only
  // while the name is free. Where the system cannot rename so, a second
  // link does the same (EEXIST on a taken name); where neither works (FAT,
  // exFAT), a plain rename is all there is.
  int takeName(const char* name, bool replace) {
    int error = ENOTSUP;  // a plain rename, unless the name must be free
    if (!replace) {
      error = renameWithoutReplacing(path_, name);
      if (error == ENOTSUP && ::link(path_, name) == 0) {
        (void)::unlink(path_);  // the file is `name` alone now
        error = 0;
      } else if (error == ENOTSUP && errno == EEXIST) {
        error = EEXIST;
      }
    }
    if (error == ENOTSUP) {
      error = ::rename(path_, name) == 0 ? 0 : errno;
    }
    if (error == 0) {
      path_[0] = '\0';  // it is `name` now
    }
    return error;
  }

  Path path_{};
  int fd_ = -1;
};

// How a failure to give the new file what the old one had counts: "not
// allowed here" (the user is not in the group, an attribute is the
// system's), so that writing in place, which keeps everything, may be the
// right way on, or anything else (an I/O error, a full disk).
ReplaceFailure classOf(int error) {
  // ENOTSUP and EOPNOTSUPP are one number on Linux, two on macOS and BSD.
  // NOLINTNEXTLINE(misc-redundant-expression)
  return error == EPERM || error == EACCES || error == ENOTSUP ||
                 error == EOPNOTSUPP
             ? ReplaceFailure::kNotPermitted
             : ReplaceFailure::kOther;
}

// Gives the temporary file `fd` the group, extended attributes (with the
// access-control list) and permission bits of the file `existing` that it
// replaces. Returns 0 or the error number of the first that failed.
int takeOverAttributes(int fd, int existing, const struct stat& info) {
  // The group first, and the mode last: on a file with an access-control
  // list its group bits are the list's mask, which the copied list has set
  // already.
  if (::fchown(fd, static_cast<uid_t>(-1), info.st_gid) != 0) {
    return errno;
  }
  if (const int error = copyFileMetadata(existing, fd); error != 0) {
    return error;
  }
  return ::fchmod(fd, info.st_mode & kPermissionBits) == 0 ? 0 : errno;
}

SaveResult resultOf(int error) { return SaveResult{error, Refusal::kNone}; }

SaveResult refused(Refusal why) {
  return SaveResult{why == Refusal::kDirectory ? EISDIR : EACCES,
                    why == Refusal::kDirectory ? Refusal::kNone : why};
}

// `name` is a regular file of the user's, open for writing as `existing`
// (which this closes): replaced by a new file once that looks the same;
// else what the plan says after the failure. The temporary stays private while
// its bytes are written; then it takes the group, attributes and mode; then it
// and all that reach the disk; then it takes the name.
SaveResult replaceOwnFile(const char* name, int existing,
                          const struct stat& info, const SavePlan& plan,
                          const std::uint8_t* bytes, std::size_t size) {
  TemporaryFile temporary;
  int error = temporary.write(name, bytes, size);
  ReplaceFailure failure = ReplaceFailure::kOther;
  if (error == EACCES || error == EPERM) {
    failure = ReplaceFailure::kNoTemporary;
  } else if (error == 0) {
    error = takeOverAttributes(temporary.fd(), existing, info);
    failure = classOf(error);
  }
  if (error == 0) {
    (void)::close(existing);  // opened for writing only; nothing written
    // Flushed before the rename, so that a crash leaves the old file or
    // the new one under the name, never an empty one.
    return resultOf(temporary.commit(name, /*flush=*/true, /*replace=*/true));
  }
  temporary.discard();
  const SavePlan next = planAfterFailedReplace(plan, failure);
  if (next.action == SaveAction::kWriteInPlace) {
    return resultOf(writeInPlace(existing, bytes, size));
  }
  (void)::close(existing);
  return next.action == SaveAction::kRefuse ? refused(next.refusal)
                                            : resultOf(error);
}

// What a look found under a name: its kind, and for anything but a regular
// file what it is.
PosixEntry entryOf(const struct stat& info) {
  PosixEntry entry{EntryKind::kNotAFile, info.st_uid, info.st_nlink,
                   Refusal::kDevice};
  const mode_t type = info.st_mode & S_IFMT;
  if (type == S_IFREG) {
    entry.kind = EntryKind::kFile;
  } else if (type == S_IFDIR || type == S_IFLNK || type == S_IFIFO ||
             type == S_IFSOCK) {
    entry.what = type == S_IFDIR   ? Refusal::kDirectory
                 : type == S_IFLNK ? Refusal::kSymbolicLink
                 : type == S_IFIFO ? Refusal::kFifo
                                   : Refusal::kSocket;
  }
  return entry;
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

// Opens the regular file that a look found under `name` as `looked`, for
// writing, without following a link or creating, and without waiting
// should a FIFO have taken its place. Returns the fd, or -1 with `error`
// set: 0 if something else stands there by now, so that the name is looked
// at again.
int openLooked(const char* name, const struct stat& looked, int& error) {
  const int fd =
      ::open(name, O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    // Gone, or a link now (ELOOP; FreeBSD's EMLINK, NetBSD's EFTYPE).
    error = errno == ENOENT || errno == ELOOP || errno == EMLINK ? 0 : errno;
#ifdef EFTYPE
    error = errno == EFTYPE ? 0 : error;
#endif
    return -1;
  }
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || opened.st_dev != looked.st_dev ||
      opened.st_ino != looked.st_ino) {
    error = 0;
    (void)::close(fd);
    return -1;
  }
  return fd;
}

// Nothing stands under `name`: the bytes go to a new file, which then gets
// the permissions any newly created file gets there, and the name while it
// is free (EEXIST if not).
int saveNewFile(const char* name, const std::uint8_t* bytes, std::size_t size) {
  Path folder;
  folderOf(name, folder);
  const mode_t mode = newFileMode(folder);
  TemporaryFile temporary;
  if (const int error = temporary.write(name, bytes, size); error != 0) {
    return error;
  }
  if (::fchmod(temporary.fd(), mode) != 0) {
    return errno;
  }
  return temporary.commit(name, /*flush=*/false, /*replace=*/false);
}

// SIGXFSZ's action before the run's hold.
void (*previousFileSizeAction)(int) = SIG_DFL;  // NOLINT: the process's

}  // namespace

SignalsHeld::SignalsHeld() {
  // Ignored, not held: a held SIGXFSZ would kill the process once let go.
  previousFileSizeAction = std::signal(SIGXFSZ, SIG_IGN);
  (void)blockEndingSignals();
}

SignalsHeld::~SignalsHeld() {
  restoreSignalMask();
  if (previousFileSizeAction != SIG_ERR) {
    (void)std::signal(SIGXFSZ, previousFileSizeAction);
  }
}

SaveResult saveFile(const char* name, const std::uint8_t* bytes,
                    std::size_t size) {
  // Each look decides on what stands under the name now, without following
  // a link; what the plan opens must be what was looked at. A name that
  // changes meanwhile (a create finds it taken) is looked at again.
  for (int look = 0; look < kLooks; ++look) {
    struct stat info {};
    PosixEntry entry;  // kNone
    PosixFolder folder;
    if (::fstatat(AT_FDCWD, name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
      entry = entryOf(info);
      if (const int error = folderFacts(name, folder); error != 0) {
        return resultOf(error);
      }
    } else if (errno != ENOENT) {
      return resultOf(errno);
    }
    const SavePlan plan = planPosixSave(entry, folder, ::geteuid());
    if (plan.action == SaveAction::kRefuse) {
      return refused(plan.refusal);
    }
    if (plan.action == SaveAction::kCreate) {
      const int error = saveNewFile(name, bytes, size);
      if (error == EEXIST) {
        continue;  // taken meanwhile: look again
      }
      return resultOf(error);
    }
    int error = 0;
    const int existing = openLooked(name, info, error);
    if (existing < 0) {
      if (error != 0) {
        return resultOf(error);
      }
      continue;  // changed meanwhile: look again
    }
    if (plan.action == SaveAction::kWriteInPlace) {
      return resultOf(writeInPlace(existing, bytes, size));
    }
    return replaceOwnFile(name, existing, info, plan, bytes, size);
  }
  return SaveResult{EEXIST, Refusal::kNameKeptChanging};
}

const char* saveErrorText(SaveResult result) {
  if (refusalSaysAll(result.refusal)) {
    return refusalText(result.refusal);
  }
  static char text[256];  // NOLINT: the text lives until the next call
  const char* const why = refusalText(result.refusal);
  (void)std::snprintf(text, sizeof text, why != nullptr ? "%s (%s)" : "%s",
                      std::strerror(result.systemError), why);
  return text;
}

}  // namespace pal256
