/*
 * Builds the PCX swatch in a fixed-size array: header, image data, marker byte, then the palette's
 * 768 bytes. The header and image are the same for each palette; only the trailing colours vary.
 * putPcxHeader takes the varying fields from its caller, so it can also serve images of another
 * size.
 */
#include "formats/pcx_swatch.h"

#include <algorithm>
#include <cstdint>

namespace pal256 {
namespace {

constexpr std::uint8_t kManufacturer = 0x0A;
constexpr std::uint8_t kVersion = 5;
constexpr std::uint8_t kRunLengthEncoding = 1;
constexpr std::uint8_t kBitsPerPixel = 8;
// The maximum is the last column's number, not a count, hence the + 1 in kBytesPerLine.
constexpr std::uint16_t kXMax = 15;
constexpr std::uint16_t kYMax = 15;
constexpr std::uint16_t kHorizontalDpi = 640;
constexpr std::uint16_t kVerticalDpi = 480;
constexpr std::uint8_t kColourPlanes = 1;
constexpr std::uint16_t kBytesPerLine = kXMax + 1;
constexpr std::uint16_t kPaletteInfo = 0;
constexpr std::uint8_t kPaletteMarker = kPcxPaletteMarker;

static_assert(kPcxImageSize == std::size_t{kBytesPerLine} * (kYMax + 1U),
              "the image data fills every line exactly");

// Low byte first: 640 is 0x0280 and is stored as 80 02.
void putU16Le(std::uint8_t* bytes, std::size_t offset, std::uint16_t value) {
  bytes[offset] = static_cast<std::uint8_t>(value & 0xFFu);
  bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

void putPcxHeader(std::uint8_t* bytes, const PcxHeader& header) {
  // Clears the bytes that no line below sets, whatever the buffer held before.
  std::fill_n(bytes, kPcxHeaderSize, std::uint8_t{0});
  bytes[0] = kManufacturer;
  bytes[1] = kVersion;
  bytes[2] = kRunLengthEncoding;
  bytes[3] = kBitsPerPixel;
  putU16Le(bytes, 4, 0);  // x minimum
  putU16Le(bytes, 6, 0);  // y minimum
  putU16Le(bytes, 8, header.xMax);
  putU16Le(bytes, 10, header.yMax);
  putU16Le(bytes, 12, header.horizontalDpi);
  putU16Le(bytes, 14, header.verticalDpi);
  bytes[65] = kColourPlanes;
  putU16Le(bytes, 66, header.bytesPerLine);
  putU16Le(bytes, 68, header.paletteInfo);
}

namespace {}  // namespace

PcxSwatchBytes encodePcxSwatch(const Palette& palette) {
  PcxSwatchBytes bytes{};

  putPcxHeader(bytes.data(), {kXMax, kYMax, kHorizontalDpi, kVerticalDpi,
                              kBytesPerLine, kPaletteInfo});

  // Pixel pairs (0, k): every byte is below 0xC0, so each is a literal.
  std::size_t at = kPcxHeaderSize;
  // 128 pairs fill offsets 128 to 383, so the data ends just before the marker at 384.
  for (std::uint8_t k = 0; k < kPcxImageSize / 2; ++k) {
    bytes[at++] = 0x00;
    bytes[at++] = k;
  }

  bytes[kPcxMarkerOffset] = kPaletteMarker;
  const PaletteBytes colours = paletteBytes(palette);
  std::copy(colours.begin(), colours.end(), bytes.begin() + kPcxPaletteOffset);
  return bytes;
}

}  // namespace pal256
