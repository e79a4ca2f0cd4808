// Copying extended attributes from one open file to another, for the Linux
// and macOS posix_system files, whose attribute calls differ only in their
// extra arguments: each passes its calls in as functions.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace pal256 {

/// Memory from malloc, freed when its owner goes. Attribute values can be
/// 64 KiB and more, too much for the stack; malloc, unlike new, brings no
/// exception runtime into the program.
struct FreeMemory {
  void operator()(char* memory) const { std::free(memory); }
};
using SizedBuffer = std::unique_ptr<char[], FreeMemory>;

/// Calls `read(buffer, size)` (a listxattr or getxattr call that, given no
/// buffer, reports the size it needs) into a buffer of the size it reports,
/// asking again should that grow in between. Returns the size read (0 with
/// no buffer), or -1 with errno set.
template <typename Read>
ssize_t readSized(const Read& read, SizedBuffer& buffer) {
  constexpr int kAttempts = 4;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const ssize_t size = read(nullptr, 0);
    if (size <= 0) {
      return size;
    }
    const auto bytes = static_cast<std::size_t>(size);
    buffer.reset(static_cast<char*>(std::malloc(bytes)));
    if (!buffer) {
      errno = ENOMEM;
      return -1;
    }
    const ssize_t got = read(buffer.get(), bytes);
    if (got >= 0 || errno != ERANGE) {
      return got;
    }
  }
  errno = ERANGE;
  return -1;
}

/// Gives the file that `get(name, buffer, room)` and `set(name, value,
/// size)` reach (fgetxattr and fsetxattr calls) each attribute that
/// `list(buffer, room)` (flistxattr's) names and `wanted(name)` accepts,
/// with the value `from(name, buffer, room)` reads; an attribute the file
/// has already with that value (a security label the system gave it, a list
/// inherited from its folder) is not set again. Returns 0 (also where the
/// file system keeps no attributes), or the error number of the first that
/// could not be read or given.
template <typename List, typename From, typename Get, typename Set,
          typename Wanted>
int copyAttributes(const List& list, const From& from, const Get& get,
                   const Set& set, const Wanted& wanted) {
  SizedBuffer names;
  const ssize_t listed = readSized(list, names);
  if (listed < 0) {
    return errno == ENOTSUP ? 0 : errno;
  }
  SizedBuffer value;
  SizedBuffer present;
  for (ssize_t at = 0; at < listed;) {
    const char* const name = names.get() + at;
    at += static_cast<ssize_t>(std::strlen(name)) + 1;
    if (!wanted(name)) {
      continue;
    }
    const auto reader = [&name](const auto& call) {
      return [&name, &call](char* buffer, std::size_t room) {
        return call(name, buffer, room);
      };
    };
    const ssize_t size = readSized(reader(from), value);
    if (size < 0) {
      return errno;
    }
    const ssize_t presentSize = readSized(reader(get), present);
    const bool same =
        presentSize == size &&
        (size == 0 || std::memcmp(present.get(), value.get(),
                                  static_cast<std::size_t>(size)) == 0);
    if (!same && set(name, value.get(), static_cast<std::size_t>(size)) != 0) {
      return errno;
    }
  }
  return 0;
}

}  // namespace pal256
