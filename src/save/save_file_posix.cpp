// saveFile's system calls on POSIX systems. What differs between them is in
// #if blocks: Linux (the raw signal mask, renameat2, extended attributes
// with the access-control list among them), macOS (renamex_np, F_FULLFSYNC,
// extended attributes and the extended access-control list), and the rest
// (FreeBSD, NetBSD, OpenBSD: owner, group and mode only).
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>

#if defined(__linux__)
#include <sys/syscall.h>
#include <sys/xattr.h>
#elif defined(__APPLE__)
#include <sys/acl.h>

#include <type_traits>
#if __has_include(<sys/xattr.h>)
#include <sys/xattr.h>
#else
// The macOS headers that Zig carries (the release build's cross compiler)
// leave this one out; these are its declarations, which libSystem exports.
extern "C" {
ssize_t flistxattr(int fd, char* names, size_t size, int options);
ssize_t fgetxattr(int fd, const char* name, void* value, size_t size,
                  u_int32_t position, int options);
int fsetxattr(int fd, const char* name, const void* value, size_t size,
              u_int32_t position, int options);
}
#endif
#endif

#include "save/save_driver.h"

namespace pal256 {
namespace {

// The signals a run does not hold: the faults its own code raises, and
// SIGXFSZ, which it ignores instead (a held one would end it when let go).
constexpr int kNotHeld[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL,
                            SIGTRAP, SIGSYS, SIGXFSZ};

#if defined(__linux__)
// The kernel's signal set, set by the system call itself: glibc's
// sigfillset leaves out, and its sigprocmask drops, the signals it keeps for
// its threads (32 and 33; musl keeps 32 to 34), either of which would end
// the process in the middle of a save. Signal n is bit n - 1.
constexpr std::size_t kWordBits = sizeof(unsigned long) * CHAR_BIT;
struct SignalSet {
  unsigned long words[(_NSIG - 1) / kWordBits];
};
void fillSet(SignalSet& set) { std::memset(&set, 0xFF, sizeof set); }
void leaveOut(SignalSet& set, int signal) {
  const auto bit = static_cast<std::size_t>(signal - 1);
  set.words[bit / kWordBits] &= ~(1UL << (bit % kWordBits));
}
void setMask(int how, const SignalSet* set, SignalSet* old) {
  (void)::syscall(SYS_rt_sigprocmask, how, set, old, sizeof(SignalSet));
}
#else
using SignalSet = sigset_t;
void fillSet(SignalSet& set) { (void)sigfillset(&set); }
void leaveOut(SignalSet& set, int signal) { (void)sigdelset(&set, signal); }
void setMask(int how, const SignalSet* set, SignalSet* old) {
  (void)::sigprocmask(how, set, old);
}
#endif

// NOLINTBEGIN: the mask and SIGXFSZ's action are the process's
SignalSet previousMask;
void (*previousFileSizeAction)(int) = SIG_DFL;
// NOLINTEND

// Renames `from` to `to` only if `to` does not exist: 0, EEXIST if it
// does, ENOTSUP where the system or the file system cannot, or the error.
int renameWithoutReplacing([[maybe_unused]] const char* from,
                           [[maybe_unused]] const char* to) {
#if defined(__linux__)
  // The system call itself (older C libraries have no renameat2); its flag
  // RENAME_NOREPLACE. EINVAL: a file system that cannot (some FUSE ones).
  if (::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 1U) == 0) {
    return 0;
  }
  return errno == EINVAL || errno == ENOSYS || errno == ENOTSUP ? ENOTSUP
                                                                : errno;
#elif defined(__APPLE__)
  return ::renamex_np(from, to, RENAME_EXCL) == 0 ? 0
         : errno == ENOTSUP || errno == EINVAL    ? ENOTSUP
                                                  : errno;
#else
  return ENOTSUP;
#endif
}

// Puts the file on the disk itself. On macOS fsync hands the bytes to the
// drive, which may keep them in its cache through a power cut; F_FULLFSYNC
// asks it to write them (where the file system cannot, fsync it is).
int flushToDisk(int fd) {
#if defined(__APPLE__)
  if (::fcntl(fd, F_FULLFSYNC) == 0) {
    return 0;
  }
#endif
  return ::fsync(fd) == 0 ? 0 : errno;
}

#if defined(__linux__) || defined(__APPLE__)
// Memory from malloc, freed when its owner goes: attribute values can be
// 64 KiB and more, too much for the stack, and malloc, unlike new, brings
// no exception runtime into the program.
struct FreeMemory {
  void operator()(char* memory) const { std::free(memory); }
};
using Buffer = std::unique_ptr<char[], FreeMemory>;

#if defined(__linux__)
// Every attribute the user can read: the access-control list is
// "system.posix_acl_access", from which the file system derives the mode's
// group bits.
bool toBeCopied(const char* /*name*/) { return true; }
#else
// macOS's attribute calls, taking what Linux's take (no position, no
// options).
ssize_t flistxattr(int fd, char* names, std::size_t room) {
  return ::flistxattr(fd, names, room, 0);
}
ssize_t fgetxattr(int fd, const char* name, void* value, std::size_t room) {
  return ::fgetxattr(fd, name, value, room, 0, 0);
}
int fsetxattr(int fd, const char* name, const void* value, std::size_t size,
              int /*flags*/) {
  return ::fsetxattr(fd, name, value, size, 0, 0);
}
// Not those the system keeps or guards and gives files itself (the list is
// "com.apple.system.Security"; where a program came from, which apps the
// user let at the file, what System Integrity Protection covers): setting
// them is refused, which must not turn every replace into a write in place.
bool toBeCopied(const char* name) {
  for (const char* guarded :
       {"com.apple.provenance", "com.apple.macl", "com.apple.rootless"}) {
    if (std::strcmp(name, guarded) == 0) {
      return false;
    }
  }
  constexpr char kSystems[] = "com.apple.system.";
  return std::strncmp(name, kSystems, sizeof kSystems - 1) != 0;
}
#endif

// Calls `read(buffer, room)` (a listxattr or getxattr call, which given no
// buffer says the size it needs) into a buffer of that size, asking again
// should it grow meanwhile. Returns the size read, or -1 with errno set.
template <typename Read>
ssize_t readSized(const Read& read, Buffer& buffer) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t size = read(nullptr, 0);
    if (size <= 0) {
      return size;
    }
    buffer.reset(
        static_cast<char*>(std::malloc(static_cast<std::size_t>(size))));
    if (!buffer) {
      errno = ENOMEM;
      return -1;
    }
    const ssize_t got = read(buffer.get(), static_cast<std::size_t>(size));
    if (got >= 0 || errno != ERANGE) {
      return got;
    }
  }
  errno = ERANGE;
  return -1;
}

// Gives `to` every attribute of `from` that is copied, with its value; one
// `to` has already with that value (a security label, a list inherited from
// the folder) is not set again. Returns 0 (also where the file system keeps
// no attributes), or the error of the first that could not be read or set.
int copyAttributes(int from, int to) {
  Buffer names;
  const ssize_t listed = readSized(
      [from](char* b, std::size_t room) { return flistxattr(from, b, room); },
      names);
  if (listed < 0) {
    return errno == ENOTSUP ? 0 : errno;
  }
  Buffer value;
  Buffer present;
  for (ssize_t at = 0; at < listed;) {
    const char* const name = names.get() + at;
    at += static_cast<ssize_t>(std::strlen(name)) + 1;
    if (!toBeCopied(name)) {
      continue;
    }
    const auto of = [name](int fd) {
      return [fd, name](char* b, std::size_t room) {
        return fgetxattr(fd, name, b, room);
      };
    };
    const ssize_t size = readSized(of(from), value);
    if (size < 0) {
      return errno;
    }
    const ssize_t had = readSized(of(to), present);
    const auto bytes = static_cast<std::size_t>(size);
    if ((had != size ||
         (size > 0 && std::memcmp(present.get(), value.get(), bytes) != 0)) &&
        fsetxattr(to, name, value.get(), bytes, 0) != 0) {
      return errno;
    }
  }
  return 0;
}
#endif

#if defined(__APPLE__)
// An acl_t, freed when it goes.
struct AclFree {
  void operator()(acl_t acl) const { (void)::acl_free(acl); }
};
using Acl = std::unique_ptr<std::remove_pointer_t<acl_t>, AclFree>;
#endif

// Gives the new file `to` the attributes and access-control list of the
// file `from` that it replaces, so that `to` grants exactly what `from`
// does: a list `to` inherited from its folder and `from` lacks goes. (On
// macOS the system's fcopyfile would keep inherited entries, only log a
// list it could not set, and skip attributes it cannot read, all while
// reporting success.) Returns 0 or the error of the first that failed.
int copyFileMetadata([[maybe_unused]] int from, [[maybe_unused]] int to) {
#if defined(__linux__)
  constexpr const char* kAccessAcl = "system.posix_acl_access";
  if (const int error = copyAttributes(from, to); error != 0) {
    return error;
  }
  return ::fgetxattr(to, kAccessAcl, nullptr, 0) >= 0 &&
                 ::fgetxattr(from, kAccessAcl, nullptr, 0) < 0 &&
                 ::fremovexattr(to, kAccessAcl) != 0
             ? errno
             : 0;
#elif defined(__APPLE__)
  if (const int error = copyAttributes(from, to); error != 0) {
    return error;
  }
  Acl list(::acl_get_fd_np(from, ACL_TYPE_EXTENDED));
  if (list == nullptr) {
    if (errno != ENOENT) {
      return errno == ENOTSUP ? 0 : errno;
    }
    // `from` has none: entries `to` inherited go, with an empty list.
    const Acl inherited(::acl_get_fd_np(to, ACL_TYPE_EXTENDED));
    if (inherited == nullptr) {
      return errno == ENOENT || errno == ENOTSUP ? 0 : errno;
    }
    list.reset(::acl_init(0));
    if (list == nullptr) {
      return errno;
    }
  }
  // Setting the list replaces every entry, inherited ones included.
  return ::acl_set_fd_np(to, list.get(), ACL_TYPE_EXTENDED) == 0 ? 0 : errno;
#else
  return 0;
#endif
}

// Writes all of `bytes` to `fd`, resuming after short writes. Returns 0 or
// the error.
int writeAll(int fd, const std::uint8_t* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    if (written <= 0 && (written == 0 || errno != EINTR)) {
      return written == 0 ? EIO : errno;  // EIO: no progress, no reason
    }
    bytes += written > 0 ? written : 0;
    size -= written > 0 ? static_cast<std::size_t>(written) : 0;
  }
  return 0;
}

// Closes `fd` (if open) and marks it closed; returns 0 or close's error: a
// full disk may first show there (NFS).
int closeFile(int& fd) {
  const int closing = fd;
  fd = -1;
  return closing < 0 || ::close(closing) == 0 ? 0 : errno;
}

// What a look or an open found under a name.
PosixEntry entryOf(const struct stat& info) {
  const mode_t type = info.st_mode & S_IFMT;
  return PosixEntry{type == S_IFREG ? EntryKind::kFile : EntryKind::kNotAFile,
                    info.st_uid, info.st_nlink, info.st_mode,
                    type == S_IFREG    ? nullptr
                    : type == S_IFDIR  ? kIsDirectory
                    : type == S_IFLNK  ? kIsSymbolicLink
                    : type == S_IFIFO  ? kIsFifo
                    : type == S_IFSOCK ? kIsSocket
                                       : kIsDevice};
}

bool sameObject(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino &&
         (a.st_mode & S_IFMT) == (b.st_mode & S_IFMT);
}

// How the file under the name is opened: no link followed, never a
// controlling terminal, and no wait for a FIFO's other end.
constexpr int kOpenFlags = O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | O_NONBLOCK;

// Room for any path the system accepts, with the temporary's suffix.
using Path = char[PATH_MAX];

// The calls carryOutSave makes, for one name.
class PosixSave {
 public:
  static constexpr int kRefused = EACCES;
  static constexpr int kNameTaken = EEXIST;

  explicit PosixSave(const char* name) : name_(name) {}
  ~PosixSave() {
    (void)closeFile(file_);
    discardTemporary();
  }
  PosixSave(const PosixSave&) = delete;
  PosixSave& operator=(const PosixSave&) = delete;

  int look(SavePlan& plan) {
    (void)closeFile(file_);
    if (::fstatat(AT_FDCWD, name_, &found_, AT_SYMLINK_NOFOLLOW) != 0) {
      plan = planPosixSave(PosixEntry{}, folder_, 0);  // a new file
      return errno == ENOENT ? 0 : errno;
    }
    // What may be done with a file depends on who saves, and where:
    // "dir/name" is in "dir/.", "name" in ".".
    Path folderName;
    (void)std::snprintf(folderName, sizeof folderName, "%.*s.", folderLength(),
                        name_);
    struct stat folder {};
    if (::stat(folderName, &folder) != 0) {
      return errno;
    }
    folder_ = PosixFolder{folder.st_uid, (folder.st_mode & S_ISVTX) != 0,
                          (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0};
    user_ = ::geteuid();
    plan = planPosixSave(entryOf(found_), folder_, user_);
    return 0;
  }

  // Opened without following a link or creating, and without waiting for
  // a FIFO's other end; for reading unless writing is asked (or the owner
  // may not read it), so that a replace does not open the old file for
  // writing. The plan is made again from the opened file: owner, links and
  // mode, and what a replace takes over, all come from it.
  int open(bool forWriting, SavePlan& plan) {
    writable_ = forWriting;
    file_ = ::open(name_, kOpenFlags | (forWriting ? O_WRONLY : O_RDONLY));
    if (file_ < 0 && errno == EACCES && !forWriting) {
      writable_ = true;
      file_ = ::open(name_, kOpenFlags | O_WRONLY);
    }
    if (file_ < 0) {
      return errorOfFailedOpen();
    }
    if (::fstat(file_, &found_) != 0) {
      return errno;
    }
    plan = planPosixSave(entryOf(found_), folder_, user_);
    return 0;
  }

  int openForWriting() {
    if (writable_) {
      return 0;
    }
    // Opened by name again: the file held open keeps its identity, so one
    // with the same is the same file.
    const int fd = ::open(name_, kOpenFlags | O_WRONLY);
    if (fd < 0) {
      return errorOfFailedOpen();
    }
    struct stat opened {};
    (void)closeFile(file_);
    file_ = fd;
    writable_ = true;
    return ::fstat(fd, &opened) == 0 && sameObject(opened, found_) ? 0
                                                                   : kLookAgain;
  }

  int writeTemporary(const std::uint8_t* bytes, std::size_t size,
                     bool replacing) {
    discardTemporary();
    // "dir/name" -> "dir/.name.<16 hex digits>": hidden, not to be guessed,
    // and in the same folder, so that the rename stays in one file system.
    unsigned long long bits = 0;
    if (::getentropy(&bits, sizeof bits) != 0) {
      return errno;
    }
    const int length =
        std::snprintf(temporaryName_, sizeof temporaryName_, "%.*s.%s.%016llx",
                      folderLength(), name_, name_ + folderLength(), bits);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof(Path)) {
      temporaryName_[0] = '\0';
      return ENAMETOOLONG;
    }
    // A new file is made as any program makes one, the umask or the
    // folder's default access-control list deciding its permissions; one
    // that replaces a file is the user's alone until it has that file's.
    temporary_ =
        ::open(temporaryName_,
               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
               replacing ? 0600 : 0666);
    if (temporary_ < 0) {
      temporaryName_[0] = '\0';  // not ours: never to be removed
      return errno == EEXIST ? kLookAgain : errno;  // 64 random bits guessed
    }
    return writeAll(temporary_, bytes, size);
  }

  [[nodiscard]] int takeOver() const {
    // The group first, and the mode last: on a file with an access-control
    // list, the group bits are the list's mask, which the list has set.
    if (::fchown(temporary_, static_cast<uid_t>(-1), found_.st_gid) != 0) {
      return errno;
    }
    if (const int error = copyFileMetadata(file_, temporary_); error != 0) {
      return error;
    }
    return ::fchmod(temporary_, found_.st_mode & 0777) == 0 ? 0 : errno;
  }

  int takeName(bool replace) {
    // Flushed before the rename, so that a crash leaves the old file or the
    // new one under the name, never an empty one.
    int error = replace ? flushToDisk(temporary_) : 0;
    const int closing = closeFile(temporary_);
    error = error != 0 ? error : closing;
    error = error != 0 ? error : replace ? rename() : renameIfFree();
    if (error == 0) {
      temporaryName_[0] = '\0';  // it is the name now
    }
    discardTemporary();
    return error;
  }

  int writeInPlace(const std::uint8_t* bytes, std::size_t size) {
    const int error =
        ::ftruncate(file_, 0) == 0 ? writeAll(file_, bytes, size) : errno;
    const int closing = closeFile(file_);
    return error != 0 ? error : closing;
  }

  // ENOTSUP and EOPNOTSUPP are one number on Linux, two on macOS and BSD.
  static bool notPermitted(int error) {
    // NOLINTNEXTLINE(misc-redundant-expression)
    return error == EPERM || error == EACCES || error == ENOTSUP ||
           error == EOPNOTSUPP;
  }

 private:
  // The length of the folder part of the name, with its slash.
  [[nodiscard]] int folderLength() const {
    const char* const slash = std::strrchr(name_, '/');
    return slash == nullptr ? 0 : static_cast<int>(slash - name_) + 1;
  }

  // An open that failed: kLookAgain if the name now holds another object
  // than the look found (or none), else the open's error.
  [[nodiscard]] int errorOfFailedOpen() const {
    const int error = errno;
    struct stat now {};
    return ::fstatat(AT_FDCWD, name_, &now, AT_SYMLINK_NOFOLLOW) != 0 ||
                   !sameObject(now, found_)
               ? kLookAgain
               : error;
  }

  [[nodiscard]] int rename() const {
    return ::rename(temporaryName_, name_) == 0 ? 0 : errno;
  }

  // Where the system cannot rename without replacing, a second link does
  // the same; where neither works (a FUSE file system with neither, the
  // BSDs' FAT), a plain rename is all there is.
  [[nodiscard]] int renameIfFree() const {
    int error = renameWithoutReplacing(temporaryName_, name_);
    if (error == ENOTSUP) {
      if (::link(temporaryName_, name_) == 0) {
        (void)::unlink(temporaryName_);
        return 0;
      }
      error = errno == EEXIST ? EEXIST : rename();
    }
    return error == EEXIST ? kLookAgain : error;
  }

  void discardTemporary() {
    (void)closeFile(temporary_);
    if (temporaryName_[0] != '\0') {
      (void)::unlink(temporaryName_);
      temporaryName_[0] = '\0';
    }
  }

  const char* name_;
  struct stat found_ {};  // what the last look or open found
  PosixFolder folder_;
  std::uint32_t user_ = 0;
  int file_ = -1;  // the file under the name, once opened
  bool writable_ = false;
  int temporary_ = -1;
  Path temporaryName_{};
};

}  // namespace

SignalsHeld::SignalsHeld() {
  previousFileSizeAction = std::signal(SIGXFSZ, SIG_IGN);
  SignalSet held;
  fillSet(held);
  for (const int signal : kNotHeld) {
    leaveOut(held, signal);
  }
  setMask(SIG_BLOCK, &held, &previousMask);
}

SignalsHeld::~SignalsHeld() {
  setMask(SIG_SETMASK, &previousMask, nullptr);
  if (previousFileSizeAction != SIG_ERR) {
    (void)std::signal(SIGXFSZ, previousFileSizeAction);
  }
}

SaveResult saveFile(const char* name, const std::uint8_t* bytes,
                    std::size_t size) {
  PosixSave system(name);
  return carryOutSave(system, bytes, size);
}

const char* saveErrorText(SaveResult result) {
  return result.reason != nullptr ? result.reason
                                  : std::strerror(result.systemError);
}

}  // namespace pal256
