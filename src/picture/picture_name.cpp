#include "picture/picture_name.h"

#include <cstring>

namespace pal256 {

std::size_t pictureName(const char* fileName, std::size_t size, char* name) {
  // Without its last extension (a name that is all extension keeps it).
  std::size_t end = size;
  for (std::size_t i = size; i > 1; --i) {
    if (fileName[i - 1] == '.') {
      end = i - 1;
      break;
    }
  }
  // Characters, not bytes: a UTF-8 continuation byte starts none.
  std::size_t length = 0;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < end; ++i) {
    const auto byte = static_cast<unsigned char>(fileName[i]);
    if ((byte & 0xC0) != 0x80 && ++characters > 100) {
      break;
    }
    const bool unsafe = byte < 0x20 || byte == 0x7F ||
                        std::strchr("/\\:*?\"<>|", byte) != nullptr;
    if (length < kPictureNameMax) {
      name[length++] = unsafe ? '_' : static_cast<char>(byte);
    }
  }
  std::size_t first = 0;
  while (first < length && (name[first] == ' ' || name[first] == '.')) {
    ++first;
  }
  while (length > first &&
         (name[length - 1] == ' ' || name[length - 1] == '.')) {
    --length;
  }
  if (first == length) {
    constexpr char kNoName[] = {'p', 'i', 'c', 't', 'u', 'r', 'e'};
    std::memcpy(name, kNoName, sizeof kNoName);
    return sizeof kNoName;
  }
  std::memmove(name, name + first, length - first);
  return length - first;
}

}  // namespace pal256
