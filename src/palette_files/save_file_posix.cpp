// saveFile for POSIX systems (Linux, macOS, the BSDs).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "palette_files/file_metadata.h"
#include "palette_files/save_file.h"

namespace pal256 {
namespace {

constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask, as usual
constexpr mode_t kPermissionBits = 0777;
constexpr int kTemporaryNameAttempts = 100;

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

// Room for any path the system accepts, with the temporary suffix.
constexpr std::size_t kMaxTemporaryName = PATH_MAX;
using TemporaryName = char[kMaxTemporaryName];

// "dir/name" -> "dir/.name.<pid>.<attempt>": hidden, and in the same
// directory so that the final rename stays within one file system. Returns
// false if the result does not fit.
bool temporaryName(const char* name, long pid, int attempt,
                   TemporaryName& temporary) {
  const char* const slash = std::strrchr(name, '/');
  const int directoryLength =
      slash == nullptr ? 0 : static_cast<int>(slash - name) + 1;
  const int length = std::snprintf(temporary, sizeof temporary,
                                   "%.*s.%s.%ld.%d", directoryLength, name,
                                   name + directoryLength, pid, attempt);
  return length >= 0 && static_cast<std::size_t>(length) < sizeof temporary;
}

// Creates a new, empty temporary file beside `name`. Returns its fd, or -1
// with errno set.
int createTemporary(const char* name, TemporaryName& temporary) {
  const long pid = ::getpid();
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    if (!temporaryName(name, pid, attempt, temporary)) {
      errno = ENAMETOOLONG;
      return -1;
    }
    const int fd = ::open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                          kNewFileMode);
    if (fd >= 0 || errno != EEXIST) {
      return fd;
    }
  }
  errno = EEXIST;
  return -1;
}

// Fills the temporary file and renames it over `name`; on any failure the
// temporary is removed and `name` keeps what it had.
SaveResult finishReplacing(int fd, const TemporaryName& temporary,
                           const char* name, const std::uint8_t* bytes,
                           std::size_t size) {
  int error = writeAndClose(fd, bytes, size);
  if (error == 0 && std::rename(temporary, name) != 0) {
    error = errno;
  }
  if (error != 0) {
    // Best effort: the failure being reported is the one that matters.
    (void)::unlink(temporary);
  }
  return {error};
}

// Gives the temporary file `fd` the group, extended attributes (with the
// access-control list) and permission bits of the file `existing` that it
// replaces. False if any of it cannot be given: the user is not in the
// group, or an attribute may not be read or set.
bool takeOverAttributes(int fd, int existing, const struct stat& info) {
  // The group first: changing it may clear set-id bits that the mode sets.
  // The mode last: on a file with an access-control list its group bits are
  // the list's mask, which the copied list has set already.
  return ::fchown(fd, static_cast<uid_t>(-1), info.st_gid) == 0 &&
         copyFileMetadata(existing, fd) == 0 &&
         ::fchmod(fd, info.st_mode & kPermissionBits) == 0;
}

// `name` is a regular file, open for writing as `existing`, that the user
// owns under this one name: replaced atomically where the result looks the
// same as writing it in place would, else written in place.
SaveResult replaceOwnFile(const char* name, int existing,
                          const struct stat& info, const std::uint8_t* bytes,
                          std::size_t size) {
  TemporaryName temporary;
  const int fd = createTemporary(name, temporary);
  if (fd < 0) {
    if (errno != EACCES && errno != EPERM) {
      const int error = errno;
      (void)::close(existing);
      return {error};
    }
    // The directory takes no new files, but the file itself may be written.
    return {truncateWriteAndClose(existing, bytes, size)};
  }
  if (!takeOverAttributes(fd, existing, info)) {
    (void)::close(fd);
    (void)::unlink(temporary);
    return {truncateWriteAndClose(existing, bytes, size)};
  }
  (void)::close(existing);  // opened for writing only; nothing was written
  return finishReplacing(fd, temporary, name, bytes, size);
}

}  // namespace

SaveResult saveFile(const char* name, const std::uint8_t* bytes,
                    std::size_t size) {
  // Opening for writing is what decides whether the user may write the
  // file; what gets done next is decided on what that open found, not on an
  // earlier look at the name. Nothing is created or truncated yet.
  const int existing =
      ::open(name, O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (existing < 0) {
    if (errno == ENOENT) {
      TemporaryName temporary;
      const int fd = createTemporary(name, temporary);
      if (fd < 0) {
        return {errno};
      }
      return finishReplacing(fd, temporary, name, bytes, size);
    }
    // A symbolic link (ELOOP; EMLINK on FreeBSD): write through it, and
    // create its target if need be, as any program writing to it would.
    if (errno == ELOOP || errno == EMLINK) {
      const int fd =
          ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC,
                 kNewFileMode);
      if (fd < 0) {
        return {errno};
      }
      return {writeAndClose(fd, bytes, size)};
    }
    return {errno};
  }

  struct stat info {};
  if (::fstat(existing, &info) != 0) {
    const int error = errno;
    (void)::close(existing);
    return {error};
  }
  if (!S_ISREG(info.st_mode)) {
    return {writeAndClose(existing, bytes, size)};  // a device or a pipe
  }
  if (info.st_uid == ::geteuid() && info.st_nlink == 1) {
    return replaceOwnFile(name, existing, info, bytes, size);
  }
  // Renaming over it would take it from its owner or split its links.
  return {truncateWriteAndClose(existing, bytes, size)};
}

const char* saveErrorText(SaveResult result) {
  return std::strerror(result.systemError);
}

}  // namespace pal256
