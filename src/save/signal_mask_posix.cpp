// The run's signal mask on POSIX systems other than Linux (macOS, the BSDs),
// whose sigprocmask takes every signal the system has.
#include <cerrno>
#include <csignal>
#include <initializer_list>

#include "save/posix_system.h"

namespace pal256 {
namespace {

sigset_t previous;  // NOLINT: the mask is the process's, and so is this

}  // namespace

int blockEndingSignals() {
  sigset_t held;
  (void)sigfillset(&held);
  for (const int fault :
       {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGXFSZ}) {
    (void)sigdelset(&held, fault);
  }
  return ::sigprocmask(SIG_BLOCK, &held, &previous) == 0 ? 0 : errno;
}

void restoreSignalMask() {
  (void)::sigprocmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace pal256
