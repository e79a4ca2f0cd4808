// Forked children for POSIX tests: a case that must change the process
// (drop privileges, limit file sizes) runs in a child so the test runner
// stays as it was.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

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

/// Waits, up to two seconds, until `process` sleeps (as one blocked in a
/// system call does, waiting for something), by what /proc says of it.
/// Best effort: where /proc is missing it returns after the wait.
inline void waitUntilSleeping(pid_t process) {
  const std::string stat = "/proc/" + std::to_string(process) + "/stat";
  for (int tries = 0; tries < 200; ++tries) {
    std::ifstream file(stat);
    std::string line;
    std::getline(file, line);
    // "pid (name) S ...": the state follows the name's closing bracket.
    const std::size_t close = line.rfind(')');
    if (close != std::string::npos && close + 2 < line.size() &&
        line[close + 2] == 'S') {
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace pal256::testing
