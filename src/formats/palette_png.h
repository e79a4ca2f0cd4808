// The palette as a PNG image for editors and for sharing: 16 x 16 entries in
// index order, entry 0 at the top left, each a square of `scale` x `scale`
// pixels, as an 8-bit indexed image whose palette is the run's palette,
// laid out as png_writer.h says (no tRNS). Its rows' copies are runs of one
// index and the row above (deflate/deflater.h, without a hash chain); so
// the 512 x 512 image is a few kilobytes. What the stream holds depends on
// `scale` alone, not on the palette.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "palette/palette.h"

namespace pal256 {

/// One pixel an entry: 16 x 16.
inline constexpr int kPngSmallScale = 1;
/// Each entry a 32 x 32 square: 512 x 512.
inline constexpr int kPngLargeScale = 32;

/// Room for the larger image.
inline constexpr std::size_t kPngCapacity = 8192;

struct PngBytes {
  std::array<std::uint8_t, kPngCapacity> bytes{};
  std::size_t size = 0;  ///< 0 if `scale` is not one of the two
};

/// Returns the PNG file's bytes for `palette` at kPngSmallScale or
/// kPngLargeScale.
PngBytes encodePalettePng(const Palette& palette, int scale);

}  // namespace pal256
