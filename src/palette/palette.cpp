/*
 * Flattens a palette channel by channel, so struct layout never matters.
 */
#include "palette/palette.h"

namespace pal256 {

PaletteBytes paletteBytes(const Palette& palette) {
  PaletteBytes bytes{};
  std::size_t at = 0;
  for (const PaletteEntry& entry : palette.entries) {
    // Entry 23 fills bytes 69 to 71.
    bytes[at++] = entry.r;
    bytes[at++] = entry.g;
    bytes[at++] = entry.b;
  }
  return bytes;
}

}  // namespace pal256
