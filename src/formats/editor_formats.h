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
//   8       4     number of blocks: the 256 colour blocks, and a group
//                 start and end block for each part of the palette
//   12            the blocks, entry 0 first, each part's colours in a
//                 group: "blacks" (entries 0 to 10), "greys" (11 to 22),
//                 "ramp 1", "ramp 2", ... (each ramp as the ramps table
//                 has it), "blacks at the end" (245 to 255):
//                 a group start:
//                   2       block type 0xC001
//                   4       length of the rest of the block: 2 + 2 n
//                   2       n: the name's length in UTF-16 units, with its
//                           final NUL
//                   2 n     the name in UTF-16BE and NUL
//                 then the group's colour blocks:
//                   2       block type 0x0001 (colour)
//                   4       length of the rest of the block: 20 + 2 n
//                   2       n: the name's length in UTF-16 units, with its
//                           final NUL
//                   2 n     the name in UTF-16BE, "<index> #rrggbb" and NUL,
//                           the index in three digits ("012 #ebebeb"), so
//                           that programs that sort swatches by name keep
//                           the palette's order
//                   4       colour model "RGB "
//                   12      red, green, blue: 32-bit floats, channel / 255
//                   2       colour type 2 (normal)
//                 then a group end: block type 0xC002, length 0 (6 bytes)
//
// GIMP palette (.gpl; GIMP, Krita, Inkscape, Aseprite, LibreOffice), every
// line ending LF:
//
//   GIMP Palette
//   Name: pal256_<N>
//   Columns: 16
//   #
//   RRR GGG BBB<TAB>012 #rrggbb PART   256 lines, channels right-aligned
//                                      in 3 places; PART the entry's part:
//                                      black, grey, ramp N, ramp N base
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "palette/generator.h"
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
/// every colour's name has 12 units ("012 #ebebeb" and its NUL); a group
/// takes 8 bytes, 2 a unit of its name (at most 18: "blacks at the end"
/// and its NUL) and 6 for its end, for the blacks, the greys and each ramp.
inline constexpr std::size_t kAseNameUnits = 12;
inline constexpr std::size_t kAseGroupNameUnits = 18;
inline constexpr std::size_t kAseFileCapacity =
    12 + kPaletteSize * (26 + 2 * kAseNameUnits) +
    (3 + static_cast<std::size_t>(kMaxShownRamps)) *
        (8 + 2 * kAseGroupNameUnits + 6);

struct AseBytes {
  std::array<std::uint8_t, kAseFileCapacity> bytes{};
  std::size_t size = 0;
};

/// The GIMP palette: its header with a run number of up to 5 digits, then
/// at most "RRR GGG BBB\t012 #rrggbb ramp 222 base\n" a line.
inline constexpr std::size_t kGimpPaletteCapacity = 48 + kPaletteSize * 38;

struct GimpPaletteBytes {
  std::array<std::uint8_t, kGimpPaletteCapacity> bytes{};
  std::size_t size = 0;
};

/// Returns the JASC-PAL file's bytes for `palette`.
JascPalBytes encodeJascPal(const Palette& palette);

/// Returns the hex list's bytes for `palette`.
HexListBytes encodeHexList(const Palette& palette);

/// Returns the Adobe Swatch Exchange file's bytes for `palette`, whose
/// ramps are `ramps`.
AseBytes encodeAseSwatches(const Palette& palette, const RampTable& ramps);

/// Returns the GIMP palette's bytes for `palette`, whose ramps are
/// `ramps`, named after `runNumber`; each colour's name says its part:
/// "black", "grey", "ramp 3", "ramp 3 base".
GimpPaletteBytes encodeGimpPalette(const Palette& palette,
                                   const RampTable& ramps, int runNumber);

}  // namespace pal256
