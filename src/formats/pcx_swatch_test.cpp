/*
 * Checks the swatch's header against a table of offsets, decodes its image with a small run-length
 * decoder written here, and compares two palettes' files. The colours at the end are checked
 * against encodeActFile's bytes.
 */
#include "formats/pcx_swatch.h"

#include <gtest/gtest.h>

#include <vector>

#include "formats/act_file.h"
#include "test_support/sample_palettes.h"

namespace pal256 {
namespace {

// A plain PCX run-length decoder: a byte with its two top bits set is a
// count (low six bits) for the byte after it; any other byte is one pixel.
std::vector<std::uint8_t> decodeRunLength(const std::uint8_t* data,
                                          std::size_t size) {
  std::vector<std::uint8_t> pixels;
  for (std::size_t i = 0; i < size; ++i) {
    // A count in the last byte has no value after it; the bound check keeps the read inside
    // `data`, and the byte is then taken as a pixel.
    if ((data[i] & 0xC0) == 0xC0 && i + 1 < size) {
      // For example C5 07 gives five pixels of 7.
      pixels.insert(pixels.end(), data[i] & 0x3Fu, data[i + 1]);
      ++i;
    } else {
      pixels.push_back(data[i]);
    }
  }
  return pixels;
}

TEST(PcxSwatchTest, HeaderFields) {
  struct Field {
    std::size_t offset;
    std::vector<std::uint8_t> bytes;
    const char* meaning;
  };
  const Field fields[] = {
      {0, {0x0A}, "manufacturer"},
      {1, {5}, "version 5"},
      {2, {1}, "run-length encoding"},
      {3, {8}, "bits per pixel"},
      {4, {0, 0, 0, 0}, "x and y minimum"},
      {8, {15, 0}, "x maximum"},
      {10, {15, 0}, "y maximum"},
      {12, {0x80, 0x02}, "horizontal resolution 640"},
      {14, {0xE0, 0x01}, "vertical resolution 480"},
      {64, {0}, "reserved"},
      {65, {1}, "one colour plane"},
      {66, {16, 0}, "bytes per line"},
      {68, {0, 0}, "palette information 0"},
  };
  const PcxSwatchBytes file = encodePcxSwatch(testing::generatedPalette(0));
  // Marks the bytes the table accounts for, so that the loop at the end can require zero of the
  // others.
  std::vector<bool> covered(kPcxHeaderSize, false);
  for (const Field& field : fields) {
    SCOPED_TRACE(field.meaning);
    for (std::size_t i = 0; i < field.bytes.size(); ++i) {
      EXPECT_EQ(file[field.offset + i], field.bytes[i]);
      covered[field.offset + i] = true;
    }
  }
  // Everything else in the header, the 16-colour palette included, is zero.
  for (std::size_t i = 0; i < kPcxHeaderSize; ++i) {
    if (!covered[i]) {
      EXPECT_EQ(file[i], 0) << "header byte " << i;
    }
  }
}

TEST(PcxSwatchTest, ImageDecodesToEntriesBesideBlack) {
  const PcxSwatchBytes file = encodePcxSwatch(testing::generatedPalette(0));
  // With no byte read as a count, 256 bytes decode to 256 pixels, one each.
  for (std::size_t i = kPcxHeaderSize; i < kPcxMarkerOffset; ++i) {
    ASSERT_LT(file[i], 0xC0) << "byte " << i << " would read as a count";
  }
  const std::vector<std::uint8_t> pixels =
      decodeRunLength(file.data() + kPcxHeaderSize, kPcxImageSize);
  ASSERT_EQ(pixels.size(), 16u * 16u);
  for (std::size_t y = 0; y < 16; ++y) {
    for (std::size_t x = 0; x < 16; ++x) {
      // Even columns show entry 0, odd ones count up 8 a line: x = 3, y = 2 gives 16 + 1 = 17.
      const std::size_t expected = x % 2 == 0 ? 0 : 8 * y + (x - 1) / 2;
      ASSERT_EQ(pixels[16 * y + x], expected) << "x " << x << " y " << y;
    }
  }
  EXPECT_EQ(pixels[16 * 15 + 15], 127);
}

TEST(PcxSwatchTest, OnlyTheTrailingPaletteDependsOnThePalette) {
  const PcxSwatchBytes a = encodePcxSwatch(testing::generatedPalette(0));
  const PcxSwatchBytes b =
      encodePcxSwatch(testing::generatedPalette(1765432100u));
  // 128 header + 256 image + 1 marker + 768 palette bytes.
  ASSERT_EQ(a.size(), 1153u);
  // Compares the 384 bytes before the marker, header and image together.
  EXPECT_TRUE(std::equal(a.begin(), a.begin() + kPcxMarkerOffset, b.begin()));
  EXPECT_EQ(a[384], 0x0C);

  const Palette palette = testing::generatedPalette(1765432100u);
  const PaletteBytes act = encodeActFile(palette);
  EXPECT_TRUE(std::equal(act.begin(), act.end(), b.begin() + 385));
}

}  // namespace
}  // namespace pal256
