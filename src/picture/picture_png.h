// A picture's PNG file: an 8-bit indexed image whose palette is the
// palette it was mapped in, laid out as formats/png_writer.h says, entry 0
// transparent (tRNS) where the picture had clear pixels. Its rows' copies
// are the longest of a run of one index, the row above, and the last eight
// places where the same three bytes began (deflate/deflater.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "palette/palette.h"
#include "picture/picture_map.h"

namespace pal256 {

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
/// rest opaque). Empty if a side is 0.
std::vector<std::uint8_t> encodePicturePng(const Palette& palette,
                                           const IndexedPicture& picture);

}  // namespace pal256
