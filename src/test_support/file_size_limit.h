// Limits how large a file the calling process may write, for tests that run
// a save in a child process and need it to fail part way.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

namespace pal256::testing {

/// Limits files to `bytes`, with SIGXFSZ ignored so that a write past the
/// limit fails with EFBIG instead of killing the process. Only for a child
/// process: exits with status 125 if the limit cannot be set.
inline void limitFileSizeInChild(rlim_t bytes) {
  const rlimit limit{bytes, bytes};
  if (std::signal(SIGXFSZ, SIG_IGN) == SIG_ERR ||
      ::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
    ::_exit(125);
  }
}

}  // namespace pal256::testing
