#include "formats/palette_png.h"

#include <gtest/gtest.h>

#include <vector>

#include "formats/act_file.h"
#include "test_support/png_reader.h"
#include "test_support/sample_palettes.h"

namespace pal256 {
namespace {

using testing::Chunk;
using testing::crcOf;
using testing::inflateFixed;

std::vector<Chunk> chunksOf(const PngBytes& png) {
  return testing::chunksOf(png.bytes.data(), png.size);
}

TEST(PalettePngTest, ChunksHoldTheImageAndTheActAsItsPalette) {
  const Palette palette = testing::generatedPalette(1797000000u);
  const PaletteBytes act = encodeActFile(palette);
  for (const int scale : {kPngSmallScale, kPngLargeScale}) {
    SCOPED_TRACE(scale);
    const PngBytes png = encodePalettePng(palette, scale);
    ASSERT_GT(png.size, 0u);
    const std::vector<std::uint8_t> signature(png.bytes.begin(),
                                              png.bytes.begin() + 8);
    EXPECT_EQ(signature, (std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', 0x0D,
                                                    0x0A, 0x1A, 0x0A}));
    const std::vector<Chunk> chunks = chunksOf(png);
    ASSERT_EQ(chunks.size(), 4u);
    EXPECT_EQ(chunks[0].type, "IHDR");
    EXPECT_EQ(chunks[1].type, "PLTE");
    EXPECT_EQ(chunks[2].type, "IDAT");
    EXPECT_EQ(chunks[3].type, "IEND");
    for (const Chunk& chunk : chunks) {
      EXPECT_EQ(chunk.crc, crcOf(chunk)) << chunk.type;
    }
    const auto side = static_cast<std::uint32_t>(16 * scale);
    EXPECT_EQ(chunks[0].data,
              (std::vector<std::uint8_t>{
                  0, 0, static_cast<std::uint8_t>(side >> 8U),
                  static_cast<std::uint8_t>(side & 0xFFU), 0, 0,
                  static_cast<std::uint8_t>(side >> 8U),
                  static_cast<std::uint8_t>(side & 0xFFU), 8, 3, 0, 0, 0}));
    // Entries of one colour keep their own indices: the palette is the ACT
    // file, the black ends and all.
    EXPECT_EQ(chunks[1].data,
              std::vector<std::uint8_t>(act.begin(), act.end()));
    EXPECT_TRUE(chunks[3].data.empty());
    EXPECT_EQ(chunks[3].crc, 0xAE426082u);  // IEND's, as every PNG has it
  }
}

TEST(PalettePngTest, RowsAreTheIndicesInOrderEachEntryASquare) {
  for (const int scale : {kPngSmallScale, kPngLargeScale}) {
    SCOPED_TRACE(scale);
    const PngBytes png =
        encodePalettePng(testing::generatedPalette(1797000000u), scale);
    const std::vector<Chunk> chunks = chunksOf(png);
    ASSERT_EQ(chunks.size(), 4u);
    const std::vector<std::uint8_t> rows = inflateFixed(chunks[2].data);
    const std::size_t side = std::size_t{16} * static_cast<std::size_t>(scale);
    ASSERT_EQ(rows.size(), side * (side + 1));
    for (std::size_t y = 0; y < side; ++y) {
      ASSERT_EQ(rows[y * (side + 1)], 0) << "filter of row " << y;
      for (std::size_t x = 0; x < side; ++x) {
        const std::size_t entry = (y / static_cast<std::size_t>(scale)) * 16 +
                                  x / static_cast<std::size_t>(scale);
        ASSERT_EQ(rows[y * (side + 1) + 1 + x], entry) << x << ", " << y;
      }
    }
  }
}

// The stream depends on the scale alone, and the large image stays small.
TEST(PalettePngTest, ImageDataIsTheSameForEveryPaletteAndSmall) {
  Palette black;
  const PngBytes a =
      encodePalettePng(testing::generatedPalette(1797000000u), kPngLargeScale);
  const PngBytes b = encodePalettePng(black, kPngLargeScale);
  EXPECT_EQ(chunksOf(a)[2].data, chunksOf(b)[2].data);
  EXPECT_LT(a.size, 5000u) << "512 x 512 pixels in a few kilobytes";
  EXPECT_EQ(encodePalettePng(black, 2).size, 0u) << "an unknown scale";
}

}  // namespace
}  // namespace pal256
