/*
 * Checks both PNG encoders by reading their output back. The bytes are split into chunks, IDAT's
 * stream is inflated, and each filter byte and pixel index is compared with one worked out here
 * from its coordinates. The expected PLTE comes from encodeActFile, with entry 255 replaced for
 * the ramps view. Size and chunk count are asserted before chunks are indexed, as a refused image
 * has no bytes to read.
 */
#include "formats/palette_png.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "formats/act_file.h"
#include "palette/generator.h"
#include "test_support/png_reader.h"
#include "test_support/sample_palettes.h"

namespace pal256 {
namespace {

using testing::Chunk;
using testing::crcOf;
using testing::inflateFixed;

// PngBytes has a fixed capacity, so only its first `size` bytes are the file; the unused zeros
// after them must not be read as chunks.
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
    // Four and not five: encodePalettePng asks startPng for no transparent entry, so there is no
    // tRNS between PLTE and IDAT.
    ASSERT_EQ(chunks.size(), 4u);
    EXPECT_EQ(chunks[0].type, "IHDR");
    EXPECT_EQ(chunks[1].type, "PLTE");
    EXPECT_EQ(chunks[2].type, "IDAT");
    EXPECT_EQ(chunks[3].type, "IEND");
    for (const Chunk& chunk : chunks) {
      EXPECT_EQ(chunk.crc, crcOf(chunk)) << chunk.type;
    }
    const auto side = static_cast<std::uint32_t>(16 * scale);
    // Width and height are big-endian and at most 512, so their two top bytes are 0. At scale 32
    // the side is 512, or 0x0200, stored as 0, 0, 2, 0; at scale 1 it is 16, stored as 0, 0, 0,
    // 16.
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
    // A row is one filter byte and `side` indices: 16 x 17 = 272 bytes at scale 1, 512 x 513 =
    // 262656 at scale 32.
    ASSERT_EQ(rows.size(), side * (side + 1));
    for (std::size_t y = 0; y < side; ++y) {
      ASSERT_EQ(rows[y * (side + 1)], 0) << "filter of row " << y;
      for (std::size_t x = 0; x < side; ++x) {
        // Whole division maps a pixel to its square. At scale 32, x = 70 and y = 40 lie in column
        // 2 of row 1, which is entry 18.
        const std::size_t entry = (y / static_cast<std::size_t>(scale)) * 16 +
                                  x / static_cast<std::size_t>(scale);
        ASSERT_EQ(rows[y * (side + 1) + 1 + x], entry) << x << ", " << y;
      }
    }
  }
}

// The ramps view: one part a row, each entry a square, the rows' ends the
// background, read back against the ramps table; the palette the ACT's but
// for entry 255, the background.
TEST(PalettePngTest, RampsViewIsAPartARowPaddedWithTheBackground) {
  RampTable made;  // as a palette of kept ramps may have them
  // Entries 23 to 38: exactly 16, the longest part that fits() accepts.
  made.spans[0] = {23, 30, 39};
  // A ramp of one entry, so the other 15 squares of its row are background.
  made.spans[1] = {39, 39, 40};
  made.spans[2] = {40, 45, 245};  // too long: no image
  made.count = 3;
  RampTable generated;
  const Palette palette = testing::generatedPalette(1797000000u);
  {
    // Only the ramp table is wanted from this run; it uses the same seed as `palette` so that the
    // two belong together.
    Palette unused;
    generatePalette(unused, 1797000000u, generated);
  }
  const PaletteEntry background{0xFA, 0xFA, 0xFA};
  EXPECT_TRUE(encodeRampsPng(palette, made, background).empty());
  made.spans[2] = {40, 45, 56};
  // Entries 59 to 244 are in no ramp. The encoder removes such a part before it checks lengths, so
  // these 186 entries neither take a row nor make the image empty.
  made.spans[3] = {56, 245, 59};  // ... and the rest is no ramp's
  made.count = 4;
  for (const RampTable& ramps : {generated, made}) {
    SCOPED_TRACE(ramps.count);
    const std::vector<std::uint8_t> png =
        encodeRampsPng(palette, ramps, background);
    const std::vector<Chunk> chunks = testing::chunksOf(png.data(), png.size());
    ASSERT_EQ(chunks.size(), 4u);
    // Pairs of first entry and the one past the last, in the order of the image's rows.
    std::vector<std::pair<std::size_t, std::size_t>> parts = {{0, 11},
                                                              {11, 23}};
    for (int i = 0; i < ramps.count; ++i) {
      const RampSpan& span = ramps.spans[static_cast<std::size_t>(i)];
      parts.emplace_back(span.first, span.end);
    }
    parts.emplace_back(245, 256);
    const std::size_t scale = kRampsPngScale;
    const std::size_t width = 16 * scale;
    const std::size_t height = parts.size() * scale;
    EXPECT_EQ(testing::u32be(chunks[0].data.data()), width);
    EXPECT_EQ(testing::u32be(chunks[0].data.data() + 4), height);
    const PaletteBytes act = encodeActFile(palette);
    std::vector<std::uint8_t> plte(act.begin(), act.end());
    // Entry 255 is the last three bytes, from 3 x 255 = 765, and the background has 0xFA in each
    // channel.
    plte[765] = plte[766] = plte[767] = 0xFA;
    EXPECT_EQ(chunks[1].data, plte);
    const std::vector<std::uint8_t> rows = inflateFixed(chunks[2].data);
    ASSERT_EQ(rows.size(), height * (width + 1));
    for (std::size_t y = 0; y < height; ++y) {
      ASSERT_EQ(rows[y * (width + 1)], 0) << "filter of row " << y;
      const auto [first, end] = parts[y / scale];
      for (std::size_t x = 0; x < width; ++x) {
        const std::size_t entry = first + x / scale;
        // The part's end is tested first, because index 255 stands for the background. In the last
        // part x = 160 gives entry 255, a black drawn with index 245, while x = 176 gives 256,
        // past the end, and so index 255.
        const std::size_t expected = entry >= end   ? 255
                                     : entry == 255 ? 245
                                                    : entry;
        ASSERT_EQ(rows[y * (width + 1) + 1 + x], expected) << x << ", " << y;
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
  // Chunk 2 is IDAT. The palettes differ only in PLTE, which comes before it, so the compressed
  // rows must match byte for byte.
  EXPECT_EQ(chunksOf(a)[2].data, chunksOf(b)[2].data);
  // A tighter bound than kPngCapacity, so growth shows here before the image stops fitting and
  // comes back with size 0.
  EXPECT_LT(a.size, 5000u) << "512 x 512 pixels in a few kilobytes";
  EXPECT_EQ(encodePalettePng(black, 2).size, 0u) << "an unknown scale";
}

}  // namespace
}  // namespace pal256
