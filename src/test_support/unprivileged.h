// Runs part of a test as an ordinary user. Root ignores file permissions, so
// a case about what a user may do runs in a forked child that drops to the
// unprivileged uid and gid 65534 ("nobody" / "nogroup") first.
#pragma once

#include <grp.h>
#include <sys/types.h>
#include <unistd.h>

#include <functional>

#include "test_support/child_process.h"

namespace pal256::testing {

inline constexpr uid_t kUnprivilegedUid = 65534;
inline constexpr gid_t kUnprivilegedGid = 65534;

/// Whether this process can drop to another user (only root can).
inline bool canDropPrivileges() { return ::geteuid() == 0; }

/// Runs `body` in a child process as uid/gid 65534 with no supplementary
/// groups, and returns the child's exit status: what `body` returned, 125
/// if the child could not drop its privileges, or -1 if it died.
inline int runAsUnprivilegedUser(const std::function<int()>& body) {
  return runInChild(
      [] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedGid) != 0 ||
            ::setuid(kUnprivilegedUid) != 0) {
          ::_exit(125);
        }
      },
      body);
}

}  // namespace pal256::testing
