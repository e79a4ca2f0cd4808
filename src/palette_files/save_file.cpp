#include "palette_files/save_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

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

// "dir/name" -> "dir/.name.<pid>.<attempt>": hidden, and in the same
// directory so that the final rename stays within one file system.
std::string temporaryName(const std::string& name, int attempt) {
  const std::size_t slash = name.rfind('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  return name.substr(0, base) + "." + name.substr(base) + "." +
         std::to_string(::getpid()) + "." + std::to_string(attempt);
}

SaveResult saveInPlace(const std::string& name, const std::uint8_t* bytes,
                       std::size_t size) {
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                        kNewFileMode);
  if (fd < 0) {
    return {errno};
  }
  return {writeAndClose(fd, bytes, size)};
}

SaveResult saveByReplacing(const std::string& name, const std::uint8_t* bytes,
                           std::size_t size) {
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < kTemporaryNameAttempts; ++attempt) {
    temporary = temporaryName(name, attempt);
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                kNewFileMode);
    if (fd < 0 && errno != EEXIST) {
      return {errno};
    }
  }
  if (fd < 0) {
    return {EEXIST};
  }

  int error = writeAndClose(fd, bytes, size);
  if (error == 0 && std::rename(temporary.c_str(), name.c_str()) != 0) {
    error = errno;
  }
  if (error != 0) {
    // Best effort: the failure being reported is the one that matters.
    (void)::unlink(temporary.c_str());
  }
  return {error};
}

}  // namespace

SaveResult saveFile(const std::string& name, const std::uint8_t* bytes,
                    std::size_t size) {
  struct stat existing {};
  if (::lstat(name.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
    return saveInPlace(name, bytes, size);
  }
  return saveByReplacing(name, bytes, size);
}

}  // namespace pal256
