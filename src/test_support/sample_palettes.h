// Palettes the file format tests encode.
#pragma once

#include <cstdint>

#include "palette/generator.h"
#include "palette/palette.h"

namespace pal256::testing {

/// Distinct R, G and B in every entry, and every channel value from 0 to
/// 255 somewhere, so that a swapped channel or entry, a lost digit or a
/// rounding shows.
inline Palette distinctPalette() {
  Palette palette;
  for (std::size_t i = 0; i < kPaletteSize; ++i) {
    palette.entries[i] = {static_cast<std::uint8_t>(i),
                          static_cast<std::uint8_t>(255 - i),
                          static_cast<std::uint8_t>(i * 7 + 3)};
  }
  return palette;
}

/// The palette the generator makes from `seed`.
inline Palette generatedPalette(std::uint32_t seed) {
  Palette palette;
  generatePalette(palette, seed);
  return palette;
}

}  // namespace pal256::testing
