// The palette that every run builds and both output files store.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pal256 {

inline constexpr std::size_t kPaletteSize = 256;
inline constexpr std::size_t kPaletteByteSize = kPaletteSize * 3;

/// One colour: three 8-bit channels, red first.
struct PaletteEntry {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;

  friend bool operator==(const PaletteEntry& x, const PaletteEntry& y) {
    return x.r == y.r && x.g == y.g && x.b == y.b;
  }
  friend bool operator!=(const PaletteEntry& x, const PaletteEntry& y) {
    return !(x == y);
  }
};

/// The 256 colours of one run, in index order. Starts all black.
struct Palette {
  std::array<PaletteEntry, kPaletteSize> entries{};
};

/// The palette as both file formats store it: 768 bytes, entry 0 first,
/// R, G, B within each entry, no padding.
using PaletteBytes = std::array<std::uint8_t, kPaletteByteSize>;

/// Returns the byte image of `palette`.
PaletteBytes paletteBytes(const Palette& palette);

/// Returns the palette whose byte image is `bytes`.
Palette paletteOf(const PaletteBytes& bytes);

}  // namespace pal256
