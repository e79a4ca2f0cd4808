/*
 * Codes an indexed picture into a growing byte vector, in steps a caller can spread out. The
 * constructor checks the size and lays down the header, write() appends lines from y_ on and,
 * after the last, the palette, and take() hands the bytes over. The palette is copied but the
 * indices are only pointed to, so they must outlive the last write().
 */
#include "picture/pcx_picture.h"

#include <algorithm>

#include "formats/pcx_swatch.h"

namespace pal256 {
namespace {

constexpr std::uint16_t kPcxPictureDpi = 72;
constexpr std::uint16_t kPcxColourPalette = 1;
constexpr std::size_t kPcxLongestRun = 63;

}  // namespace

PicturePcxWriter::PicturePcxWriter(const Palette& palette,
                                   const IndexedPicture& picture)
    : palette_(palette), picture_(picture) {
  if (picture.width == 0 || picture.height == 0 ||
      picture.width > kPcxMaxSide || picture.height > kPcxMaxSide) {
    y_ = picture.height;  // nothing to write
    return;
  }
  const std::size_t width = picture.width;
  // Lines are an even number of bytes where 16 bits can say so.
  bytesPerLine_ = width % 2 == 0 || width == kPcxMaxSide ? width : width + 1;
  pcx_.resize(kPcxHeaderSize);
  putPcxHeader(pcx_.data(),
               {static_cast<std::uint16_t>(width - 1),
                static_cast<std::uint16_t>(picture.height - 1), kPcxPictureDpi,
                kPcxPictureDpi, static_cast<std::uint16_t>(bytesPerLine_),
                kPcxColourPalette});
}

bool PicturePcxWriter::write(std::size_t budget) {
  // Empty after a refused size or once take() has moved the file out: no line is left to code.
  if (pcx_.empty()) {
    return true;
  }
  // Each line on its own: runs of up to 63 equal bytes as a count byte
  // (0xC0 + length) and the byte; a lone byte below 0xC0 as itself.
  const std::size_t width = picture_.width;
  // The budget is tested before each line, so the last one may pass it: at 34 bytes a line, 100
  // gives three lines. While lines remain, a budget of 0 codes none and returns false.
  for (std::size_t done = 0; y_ < picture_.height && done < budget;
       ++y_, done += bytesPerLine_) {
    const std::uint8_t* line = picture_.indices + y_ * width;
    const auto at = [&](std::size_t x) {
      return x < width ? line[x] : std::uint8_t{0};  // the pad byte
    };
    for (std::size_t x = 0; x < bytesPerLine_;) {
      const std::uint8_t value = at(x);
      std::size_t run = 1;
      // The pad byte may join a run of zeros; 200 equal bytes become runs of 63, 63, 63 and 11.
      while (run < kPcxLongestRun && x + run < bytesPerLine_ &&
             at(x + run) == value) {
        ++run;
      }
      // A lone 0xC5 written bare would read as a count of 5, so it goes out as 0xC1 0xC5.
      if (run > 1 || value >= 0xC0) {
        pcx_.push_back(static_cast<std::uint8_t>(0xC0 | run));
      }
      pcx_.push_back(value);
      x += run;
    }
  }
  if (y_ < picture_.height) {
    return false;
  }
  if (!ended_) {
    pcx_.push_back(kPcxPaletteMarker);
    const PaletteBytes colours = paletteBytes(palette_);
    pcx_.insert(pcx_.end(), colours.begin(), colours.end());
    ended_ = true;
  }
  return true;
}

std::vector<std::uint8_t> PicturePcxWriter::take() {
  std::vector<std::uint8_t> pcx;
  if (ended_) {
    pcx.swap(pcx_);
  }
  return pcx;
}

std::vector<std::uint8_t> encodePicturePcx(const Palette& palette,
                                           const IndexedPicture& picture) {
  PicturePcxWriter writer(palette, picture);
  while (!writer.write(SIZE_MAX)) {
  }
  return writer.take();
}

}  // namespace pal256
