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
#include <vector>

#include "palette/generator.h"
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

/// Each entry of the ramps view's image a square this many pixels a side.
inline constexpr int kRampsPngScale = 16;

/// The palette laid out one part a row, for reference beside the editor:
/// the blacks at the start (entries 0 to 10), the grey scale (11 to 22),
/// each ramp of `ramps` as the palette stores it (lightest first), the
/// blacks at the end (245 to 255); each entry a square of kRampsPngScale
/// pixels, 16 squares a row, a row's end `background`. An 8-bit indexed
/// PNG (png_writer.h) whose palette is the ACT file's but for entry 255,
/// which is `background`: entry 255 is black, as the whole tail is, and is
/// drawn by entry 245's index. Empty if a part were over 16 entries.
std::vector<std::uint8_t> encodeRampsPng(const Palette& palette,
                                         const RampTable& ramps,
                                         PaletteEntry background);

}  // namespace pal256
