// The run's signal mask on Linux, set by the system call itself: glibc's
// sigfillset leaves out, and its sigprocmask drops, the two signals it keeps
// for its threads (32 and 33; musl keeps 32 to 34). A process of one thread
// has no use for them, and either would end it in the middle of a save.
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstddef>
#include <initializer_list>
#include <iterator>

#include "save/posix_system.h"

namespace pal256 {
namespace {

// The kernel's signal set: one bit a signal, signal n at bit n - 1, in
// words of the machine's long.
constexpr std::size_t kSignals = _NSIG - 1;
constexpr std::size_t kWordBits = sizeof(unsigned long) * CHAR_BIT;
struct KernelSet {
  unsigned long words[kSignals / kWordBits];
};

KernelSet previous;  // NOLINT: the mask is the process's, and so is this

int setMask(int how, const KernelSet* set, KernelSet* old) {
  return ::syscall(SYS_rt_sigprocmask, how, set, old, sizeof(KernelSet)) == 0
             ? 0
             : errno;
}

}  // namespace

int blockEndingSignals() {
  KernelSet held{};
  std::fill(std::begin(held.words), std::end(held.words), ~0UL);
  for (const int fault :
       {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGXFSZ}) {
    const auto bit = static_cast<std::size_t>(fault - 1);
    held.words[bit / kWordBits] &= ~(1UL << (bit % kWordBits));
  }
  return setMask(SIG_BLOCK, &held, &previous);
}

void restoreSignalMask() { (void)setMask(SIG_SETMASK, &previous, nullptr); }

}  // namespace pal256
