// A picture in a palette as a PCX file, for the browser page: an 8-bit,
// one-plane, run-length encoded PCX (version 5) laid out as the swatch is
// (pcx_swatch.h) but for what encodePicturePcx says. Kept apart from the
// swatch, so that the command links none of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "palette/palette.h"
#include "picture/picture_map.h"

namespace pal256 {

/// The largest width or height a PCX picture may have.
inline constexpr std::uint32_t kPcxMaxSide = 65535;

/// Returns a PCX file of `picture`, laid out as the swatch is but for these:
/// x and y maximum are its width and height less one; horizontal and
/// vertical resolution 72; palette information 1 (colour); bytes per line
/// its width, made even with one pad byte 0 unless the width is 65535. Each
/// line is run-length encoded on its own: a run of 2 to 63 equal bytes, or
/// one byte of 0xC0 or more, as 0xC0 + its length and the byte; any other
/// byte as itself. Empty if a side is 0 or over kPcxMaxSide. PCX has no
/// transparency: entry 0 is just entry 0.
std::vector<std::uint8_t> encodePicturePcx(const Palette& palette,
                                           const IndexedPicture& picture);

/// Writes the PCX file of a picture (as encodePicturePcx) a piece at a
/// time: what the page does between frames.
class PicturePcxWriter {
 public:
  PicturePcxWriter(const Palette& palette, const IndexedPicture& picture);

  /// Codes whole lines, about `budget` bytes of them (a line is its width
  /// or one more); returns whether the file is whole.
  bool write(std::size_t budget);

  /// The whole file, once write() said so; empty if a side is 0 or over
  /// kPcxMaxSide.
  std::vector<std::uint8_t> take();

 private:
  Palette palette_;
  IndexedPicture picture_;
  std::size_t bytesPerLine_ = 0;
  std::uint32_t y_ = 0;  // the next line to code
  bool ended_ = false;
  std::vector<std::uint8_t> pcx_;
};

}  // namespace pal256
