/*
 * Converts between a palette's entries and its flat byte image, each function undoing the other.
 */
#include "palette/palette.h"

namespace pal256 {

PaletteBytes paletteBytes(const Palette& palette) {
  PaletteBytes bytes{};
  std::size_t at = 0;
  for (const PaletteEntry& entry : palette.entries) {
    bytes[at++] = entry.r;
    bytes[at++] = entry.g;
    bytes[at++] = entry.b;
  }
  return bytes;
}

Palette paletteOf(const PaletteBytes& bytes) {
  Palette palette;
  for (std::size_t i = 0; i < kPaletteSize; ++i) {
    // Entry 1, for instance, comes from bytes 3, 4 and 5.
    palette.entries[i] = {bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]};
  }
  return palette;
}

}  // namespace pal256
