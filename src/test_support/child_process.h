// Forked children for POSIX tests: a case that must change the process
// (drop privileges, limit file sizes) runs in a child so the test runner
// stays as it was.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace pal256::testing {

/// Waits for `child`; returns its exit status, or -1 if it could not be
/// started (`child` < 0) or did not exit normally.
inline int waitForChild(pid_t child) {
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child ||
      !WIFEXITED(status)) {
    return -1;
  }
  return WEXITSTATUS(status);
}

/// Runs `prepare` and then `body` in a forked child and returns the child's
/// exit status: what `body` returned, or what `prepare` exited with, or -1.
inline int runInChild(const std::function<void()>& prepare,
                      const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    prepare();
    ::_exit(body());
  }
  return waitForChild(child);
}

/// Runs `body` in a forked child and returns its status as a shell shows
/// it: what `body` returned, 128 + the number of the signal that ended the
/// child, or -1 if it could not be started.
inline int shellStatusOfChild(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::_exit(body());
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) {
    return -1;
  }
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

}  // namespace pal256::testing
