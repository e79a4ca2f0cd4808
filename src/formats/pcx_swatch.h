// The PCX swatch: a 16 x 16, 8-bit, one-plane, run-length encoded PCX image
// (version 5) whose trailing 256-colour palette is the run's palette.
//
//   offset  size  content
//   0       128   header (below)
//   128     256   image data: for k = 0..127, the bytes 0x00 and k
//   384     1     palette marker 0x0C
//   385     768   palette entries 0..255, each R, G, B
//
// Header, zero except for these fields (16-bit fields little-endian):
//
//   offset  size  field                  value
//   0       1     manufacturer           0x0A
//   1       1     version                5
//   2       1     encoding               1 (run-length)
//   3       1     bits per pixel         8
//   4       2     x minimum, y minimum   0, 0
//   8       2     x maximum, y maximum   15, 15
//   12      2     horizontal resolution  640
//   14      2     vertical resolution    480
//   16      48    16-colour palette      unused, zero
//   65      1     colour planes          1
//   66      2     bytes per line         16
//   68      2     palette information    0
//
// No image byte reaches 0xC0, so a decoder reads each as one literal pixel:
// the odd columns show entries 0..127, line by line, each beside a pixel of
// entry 0 in the even column to its left.
#pragma once

#include <array>
#include <cstdint>

#include "palette/palette.h"

namespace pal256 {

inline constexpr std::size_t kPcxHeaderSize = 128;
inline constexpr std::size_t kPcxImageSize = 256;
inline constexpr std::size_t kPcxMarkerOffset = kPcxHeaderSize + kPcxImageSize;
inline constexpr std::size_t kPcxPaletteOffset = kPcxMarkerOffset + 1;
inline constexpr std::size_t kPcxFileSize =
    kPcxPaletteOffset + kPaletteByteSize;

using PcxSwatchBytes = std::array<std::uint8_t, kPcxFileSize>;

/// Returns the PCX file's bytes for `palette`.
PcxSwatchBytes encodePcxSwatch(const Palette& palette);

/// The fields of a 128-byte PCX header that are not the same in every
/// file pal256 writes: the rest are as the swatch has them.
struct PcxHeader {
  std::uint16_t xMax;
  std::uint16_t yMax;
  std::uint16_t horizontalDpi;
  std::uint16_t verticalDpi;
  std::uint16_t bytesPerLine;
  std::uint16_t paletteInfo;
};

/// Writes the header into the kPcxHeaderSize bytes at `bytes`.
void putPcxHeader(std::uint8_t* bytes, const PcxHeader& header);

/// The byte before the 256-colour palette at the end of the file.
inline constexpr std::uint8_t kPcxPaletteMarker = 0x0C;

}  // namespace pal256
