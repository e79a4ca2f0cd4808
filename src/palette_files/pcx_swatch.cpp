/*
 * Builds 8-bit PCX files in memory: a fixed 16 x 16 swatch of a palette, or an indexed picture of
 * up to kPcxMaxSide on a side. Both encoders fill the header through putHeader and end with a
 * marker byte and the palette's bytes. The swatch goes into a fixed-size array at known offsets,
 * while the picture is run-length coded into a vector whose length depends on its indices. No
 * state is kept between calls.
 */
#include "palette_files/pcx_swatch.h"

#include <algorithm>

namespace pal256 {
namespace {

constexpr std::uint8_t kManufacturer = 0x0A;
constexpr std::uint8_t kVersion = 5;
constexpr std::uint8_t kRunLengthEncoding = 1;
constexpr std::uint8_t kBitsPerPixel = 8;
constexpr std::uint16_t kXMax = 15;
constexpr std::uint16_t kYMax = 15;
constexpr std::uint16_t kHorizontalDpi = 640;
constexpr std::uint16_t kVerticalDpi = 480;
constexpr std::uint8_t kColourPlanes = 1;
constexpr std::uint16_t kBytesPerLine = kXMax + 1;
constexpr std::uint16_t kPaletteInfo = 0;
constexpr std::uint8_t kPaletteMarker = 0x0C;
constexpr std::uint16_t kPcxPictureDpi = 72;
constexpr std::uint16_t kPcxColourPalette = 1;
// The length shares its byte with the two set top bits, leaving six: 63 gives 0xFF, while 64 would
// vanish into those bits and read as a run of 0.
constexpr std::size_t kPcxLongestRun = 63;

static_assert(kPcxImageSize == std::size_t{kBytesPerLine} * (kYMax + 1U),
              "the image data fills every line exactly");

void putU16Le(std::uint8_t* bytes, std::size_t offset, std::uint16_t value) {
  bytes[offset] = static_cast<std::uint8_t>(value & 0xFFu);
  bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

// The 128-byte header: zero but for the fields below.
struct PcxHeader {
  std::uint16_t xMax;
  std::uint16_t yMax;
  std::uint16_t horizontalDpi;
  std::uint16_t verticalDpi;
  std::uint16_t bytesPerLine;
  std::uint16_t paletteInfo;
};

// Needs room for kPcxHeaderSize bytes; the clearing has to come before the fields.
void putHeader(std::uint8_t* bytes, const PcxHeader& header) {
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

}  // namespace

PcxSwatchBytes encodePcxSwatch(const Palette& palette) {
  PcxSwatchBytes bytes{};

  putHeader(bytes.data(), {kXMax, kYMax, kHorizontalDpi, kVerticalDpi,
                           kBytesPerLine, kPaletteInfo});

  // Pixel pairs (0, k): every byte is below 0xC0, so each is a literal.
  std::size_t at = kPcxHeaderSize;
  // Each line holds eight pairs, so k reaches 127 at the last pixel; entries 128 to 255 are in the
  // palette but not in the image.
  for (std::uint8_t k = 0; k < kPcxImageSize / 2; ++k) {
    bytes[at++] = 0x00;
    bytes[at++] = k;
  }

  bytes[kPcxMarkerOffset] = kPaletteMarker;
  const PaletteBytes colours = paletteBytes(palette);
  std::copy(colours.begin(), colours.end(), bytes.begin() + kPcxPaletteOffset);
  return bytes;
}

std::vector<std::uint8_t> encodePicturePcx(const Palette& palette,
                                           const IndexedPicture& picture) {
  std::vector<std::uint8_t> pcx;
  // A side of 0 would wrap to a maximum of 65535 in the header, and a larger side would not fit
  // its 16 bits.
  if (picture.width == 0 || picture.height == 0 ||
      picture.width > kPcxMaxSide || picture.height > kPcxMaxSide) {
    return pcx;
  }
  // A width of 7 gives 8 bytes a line; 65535 stays odd, since 65536 would be stored as 0.
  const std::size_t width = picture.width;
  // Lines are an even number of bytes where 16 bits can say so.
  const std::size_t bytesPerLine =
      width % 2 == 0 || width == kPcxMaxSide ? width : width + 1;
  pcx.resize(kPcxHeaderSize);
  putHeader(pcx.data(),
            {static_cast<std::uint16_t>(width - 1),
             static_cast<std::uint16_t>(picture.height - 1), kPcxPictureDpi,
             kPcxPictureDpi, static_cast<std::uint16_t>(bytesPerLine),
             kPcxColourPalette});
  // Each line on its own: runs of up to 63 equal bytes as a count byte
  // (0xC0 + length) and the byte; a lone byte below 0xC0 as itself.
  for (std::size_t y = 0; y < picture.height; ++y) {
    const std::uint8_t* line = picture.indices + y * width;
    const auto at = [&](std::size_t x) {
      return x < width ? line[x] : std::uint8_t{0};  // the pad byte
    };
    // The limit at bytesPerLine ends a run with its line. 200 equal indices of 5 become FF 05
    // three times and then CB 05 (63 + 63 + 63 + 11).
    for (std::size_t x = 0; x < bytesPerLine;) {
      const std::uint8_t value = at(x);
      std::size_t run = 1;
      while (run < kPcxLongestRun && x + run < bytesPerLine &&
             at(x + run) == value) {
        ++run;
      }
      // A lone 0xC5 is written as C1 C5, because bare it would be taken for a count of 5.
      if (run > 1 || value >= 0xC0) {
        pcx.push_back(static_cast<std::uint8_t>(0xC0 | run));
      }
      pcx.push_back(value);
      x += run;
    }
  }
  pcx.push_back(kPaletteMarker);
  const PaletteBytes colours = paletteBytes(palette);
  pcx.insert(pcx.end(), colours.begin(), colours.end());
  return pcx;
}

}  // namespace pal256
