#include "picture/picture_name.h"

#include <algorithm>
#include <cstring>

namespace pal256 {
namespace {

// Whether pal256_N_NAME would be the name of one of the palette's own
// files (pal256_N_512.png, pal256_N_ramps.png) or of a palette made of
// kept ramps (pal256_N_kept-…), in a folder that ignores case.
bool takesPaletteFileName(const char* name, std::size_t length) {
  const auto lower = [&](std::size_t i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    return byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte;
  };
  const auto is = [&](const char* word, std::size_t size, bool whole) {
    if (length < size || (whole && length != size)) {
      return false;
    }
    for (std::size_t i = 0; i < size; ++i) {
      if (lower(i) != static_cast<unsigned char>(word[i])) {
        return false;
      }
    }
    return true;
  };
  bool digits = true;
  for (std::size_t i = 0; i < length; ++i) {
    digits = digits && name[i] >= '0' && name[i] <= '9';
  }
  return digits || is("ramps", 5, true) || is("kept", 4, false);
}

}  // namespace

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
  length -= first;
  if (takesPaletteFileName(name, length)) {
    constexpr char kPrefix[] = {'p', 'i', 'c', 't', 'u', 'r', 'e', '-'};
    length = std::min(length, kPictureNameMax - sizeof kPrefix);
    std::memmove(name + sizeof kPrefix, name, length);
    std::memcpy(name, kPrefix, sizeof kPrefix);
    length += sizeof kPrefix;
  }
  return length;
}

}  // namespace pal256
