// Reading a variable-sized system answer (a list of extended attributes, an
// attribute's value) into memory of exactly its size, for the file_metadata
// implementations.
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

/// Whether what `read` reads (as readSized does) is exactly the `size` bytes
/// of `value`: an attribute the new file has already, with that value.
template <typename Read>
bool readsAs(const Read& read, const char* value, std::size_t size) {
  SizedBuffer present;
  const ssize_t presentSize = readSized(read, present);
  return presentSize >= 0 && static_cast<std::size_t>(presentSize) == size &&
         (size == 0 || std::memcmp(present.get(), value, size) == 0);
}

}  // namespace pal256
