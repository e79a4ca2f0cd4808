// The palette as a PNG image for editors and for sharing: 16 x 16 entries in
// index order, entry 0 at the top left, each a square of `scale` x `scale`
// pixels, as an 8-bit indexed image whose palette is the run's palette.
//
//   offset  size      content
//   0       8         signature 89 50 4E 47 0D 0A 1A 0A
//   8       25        IHDR: width, height (16 x scale each), bit depth 8,
//                     colour type 3 (indexed), compression 0, filter 0,
//                     interlace 0
//   33      780       PLTE: the 768 bytes of the ACT file, so that entries
//                     of the same colour keep their own indices
//   813     12 + n    IDAT: one zlib stream of the image's rows
//   825 + n 12        IEND
//
// Each chunk is a 4-byte length, its 4-letter type, its data and the CRC-32
// of type and data, all big-endian. Every row is filter type 0 (none) and
// its pixels' indices. The zlib stream is made here, the same bytes on every
// system: header 78 01, one final deflate block with the fixed Huffman codes,
// and the Adler-32 of the rows. Its matches are runs of one index (distance
// 1) and copies of the row above (distance: a row's length), whichever is
// longer; so the 512 x 512 image is a few kilobytes. What the stream holds
// depends on `scale` alone, not on the palette.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "palette/palette.h"
#include "palette_files/picture_map.h"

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

/// The largest width or height a PNG may have.
inline constexpr std::uint32_t kPngMaxSide = 0x7FFFFFFFU;

/// Writes the PNG file of a picture (as encodePicturePng) a piece at a
/// time: what the page does between frames.
class PicturePngWriter {
 public:
  PicturePngWriter(const Palette& palette, const IndexedPicture& picture);
  ~PicturePngWriter();
  PicturePngWriter(const PicturePngWriter&) = delete;
  PicturePngWriter& operator=(const PicturePngWriter&) = delete;

  /// Codes about `budget` more bytes of the picture's rows (a row is its
  /// width and one byte); returns whether the file is whole.
  bool write(std::size_t budget);

  /// The whole file, once write() said so; empty if a side is 0.
  std::vector<std::uint8_t> take();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// Returns the PNG file of `picture`: laid out as the palette's image is,
/// `picture`'s size in IHDR, and, when `picture.transparentZero`, a tRNS
/// chunk of one byte, 0, between PLTE and IDAT (entry 0 transparent, the
/// rest opaque). The stream's copies are those that deflatePicture() in
/// png_image.cpp describes. Empty if a side is 0.
std::vector<std::uint8_t> encodePicturePng(const Palette& palette,
                                           const IndexedPicture& picture);

}  // namespace pal256
