// The palette in the text and swatch formats that palette editors load
// besides ACT and PCX. Each is made from the palette alone, the same bytes
// on every system.
//
// JASC-PAL (Paint Shop Pro, GraphicsGale, Pro Motion, Aseprite), every line
// ending CR LF, the last included:
//
//   JASC-PAL
//   0100
//   256
//   R G B          256 lines, decimal, entry 0 first
//
// Hex list (Lospec's .hex): 256 lines of lowercase rrggbb, no '#', every
// line ending LF.
//
// Adobe Swatch Exchange (.ase; Illustrator, InDesign, Procreate), all
// fields big-endian:
//
//   offset  size  field
//   0       4     "ASEF"
//   4       4     version 1.0: 1, 0 (two 16-bit fields)
//   8       4     number of blocks: 256
//   12            256 colour blocks, entry 0 first, no group:
//                   2       block type 0x0001 (colour)
//                   4       length of the rest of the block: 20 + 2 n
//                   2       n: the name's length in UTF-16 units, with its
//                           final NUL
//                   2 n     the name in UTF-16BE, "<index> #rrggbb" and NUL
//                   4       colour model "RGB "
//                   12      red, green, blue: 32-bit floats, channel / 255
//                   2       colour type 2 (normal)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "palette/palette.h"

namespace pal256 {

/// The JASC-PAL file: its header, then at most "255 255 255\r\n" a line.
inline constexpr std::size_t kJascPalCapacity = 22 + kPaletteSize * 13;

struct JascPalBytes {
  std::array<std::uint8_t, kJascPalCapacity> bytes{};
  std::size_t size = 0;
};

/// The hex list: "rrggbb\n" a line.
inline constexpr std::size_t kHexListSize = kPaletteSize * 7;
using HexListBytes = std::array<std::uint8_t, kHexListSize>;

/// The swatch file: the header, and 26 bytes a block and 2 a name unit;
/// the names have 10, 11 or 12 units (indices of 1, 2 or 3 digits).
inline constexpr std::size_t kAseFileSize =
    12 + kPaletteSize * 26 + std::size_t{2} * (10 * 10 + 90 * 11 + 156 * 12);
using AseBytes = std::array<std::uint8_t, kAseFileSize>;

/// Returns the JASC-PAL file's bytes for `palette`.
JascPalBytes encodeJascPal(const Palette& palette);

/// Returns the hex list's bytes for `palette`.
HexListBytes encodeHexList(const Palette& palette);

/// Returns the Adobe Swatch Exchange file's bytes for `palette`.
AseBytes encodeAseSwatches(const Palette& palette);

}  // namespace pal256
