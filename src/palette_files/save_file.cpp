#include "palette_files/save_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace pal256 {
namespace {

constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask, as usual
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

// Room for any path the system accepts, with the temporary suffix.
constexpr std::size_t kMaxTemporaryName = PATH_MAX;

// "dir/name" -> "dir/.name.<pid>.<attempt>": hidden, and in the same
// directory so that the final rename stays within one file system. Returns
// false if the result does not fit.
bool temporaryName(const char* name, long pid, int attempt,
                   char (&temporary)[kMaxTemporaryName]) {
  const char* const slash = std::strrchr(name, '/');
  const int directoryLength =
      slash == nullptr ? 0 : static_cast<int>(slash - name) + 1;
  const int length = std::snprintf(temporary, sizeof temporary,
                                   "%.*s.%s.%ld.%d", directoryLength, name,
                                   name + directoryLength, pid, attempt);
  return length >= 0 && static_cast<std::size_t>(length) < sizeof temporary;
}

SaveResult saveInPlace(const char* name, const std::uint8_t* bytes,
                       std::size_t size) {
  const int fd =
      ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kNewFileMode);
  if (fd < 0) {
    return {errno};
  }
  return {writeAndClose(fd, bytes, size)};
}

SaveResult saveByReplacing(const char* name, const std::uint8_t* bytes,
                           std::size_t size) {
  char temporary[kMaxTemporaryName];
  const long pid = ::getpid();
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < kTemporaryNameAttempts; ++attempt) {
    if (!temporaryName(name, pid, attempt, temporary)) {
      return {ENAMETOOLONG};
    }
    fd = ::open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                kNewFileMode);
    if (fd < 0 && errno != EEXIST) {
      return {errno};
    }
  }
  if (fd < 0) {
    return {EEXIST};
  }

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

}  // namespace

SaveResult saveFile(const char* name, const std::uint8_t* bytes,
                    std::size_t size) {
  struct stat existing {};
  if (::lstat(name, &existing) == 0 && !S_ISREG(existing.st_mode)) {
    return saveInPlace(name, bytes, size);
  }
  return saveByReplacing(name, bytes, size);
}

}  // namespace pal256
