/*
 * Encodes made-up indexed pictures as PNG files and takes the files apart again to compare them
 * with what went in. pictureIndices() supplies the pixels for the first two tests: one checks
 * chunks, checksums, size, palette and every row, the other checks that a file written with small
 * budgets equals the one encodePicturePng() gives in one go. The last test draws its own flat
 * shapes and only bounds the file's size. A picture holds a bare pointer to its indices, so the
 * vector behind it has to outlive the encoding.
 */
#include "picture/picture_png.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "formats/act_file.h"
#include "test_support/png_reader.h"
#include "test_support/sample_palettes.h"

namespace pal256 {
namespace {
using testing::Chunk;
using testing::chunksOf;
using testing::crcOf;
using testing::inflateFixed;

// Pictures of every kind of content the stream meets: noise (literals),
// runs, rows like the one above, and repeats farther back.
std::vector<std::uint8_t> pictureIndices(std::uint32_t width,
                                         std::uint32_t height) {
  std::vector<std::uint8_t> indices(std::size_t{width} * height);
  std::uint32_t noise = 12345;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      // The generator steps at every pixel, also in rows that don't use it, so each noise row
      // starts from a different state.
      noise = noise * 1103515245U + 12345U;
      std::uint8_t value = 0;
      switch (y % 4) {
        case 0:
          // The top byte is taken because the low bits of such a generator repeat after short
          // periods.
          value = static_cast<std::uint8_t>(noise >> 24U);
          break;
        case 1:
          value = static_cast<std::uint8_t>(x / 5);
          break;
        case 2:
          // The row above is there to copy: y % 4 is 2 here, so y is at least 2.
          value = indices[(y - 1) * width + x];
          break;
        default:
          value = static_cast<std::uint8_t>((x * 7) % 13 + 200);
          break;
      }
      indices[std::size_t{y} * width + x] = value;
    }
  }
  return indices;
}

TEST(PicturePngTest, PictureReadsBackToItsIndicesWithTheActAsItsPalette) {
  const Palette palette = testing::generatedPalette(1797000000u);
  const PaletteBytes act = encodeActFile(palette);
  struct Case {
    std::uint32_t width;
    std::uint32_t height;
    bool transparentZero;
  };
  // A row of 40000 is 40001 bytes with its filter byte, farther back than the 32768 bytes a
  // deflate copy can reach, so there row 2 can't be copied from the equal row 1. Widths of 300 and
  // 40000 also need more than one byte in IHDR.
  for (const Case& c : {Case{1, 1, false}, Case{37, 23, true},
                        Case{300, 9, false}, Case{40000, 3, true}}) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const std::vector<std::uint8_t> indices = pictureIndices(c.width, c.height);
    const std::vector<std::uint8_t> png = encodePicturePng(
        palette, {indices.data(), c.width, c.height, c.transparentZero});
    ASSERT_FALSE(png.empty());
    const std::vector<Chunk> chunks = chunksOf(png.data(), png.size());
    std::vector<std::string> types;
    for (const Chunk& chunk : chunks) {
      types.push_back(chunk.type);
      EXPECT_EQ(chunk.crc, crcOf(chunk)) << chunk.type;
    }
    const std::vector<std::string> expected =
        c.transparentZero
            ? std::vector<std::string>{"IHDR", "PLTE", "tRNS", "IDAT", "IEND"}
            : std::vector<std::string>{"IHDR", "PLTE", "IDAT", "IEND"};
    // Fatal on a mismatch, since the checks below pick chunks by their position in this list.
    ASSERT_EQ(types, expected);
    // IHDR opens with width and height, four bytes each, high byte first: 300 is 0, 0, 1, 44. The
    // top byte is written as 0 below, which holds for sides under 2^24.
    const std::vector<std::uint8_t> size(chunks[0].data.begin(),
                                         chunks[0].data.begin() + 8);
    EXPECT_EQ(size, (std::vector<std::uint8_t>{
                        0, static_cast<std::uint8_t>(c.width >> 16U),
                        static_cast<std::uint8_t>(c.width >> 8U),
                        static_cast<std::uint8_t>(c.width), 0,
                        static_cast<std::uint8_t>(c.height >> 16U),
                        static_cast<std::uint8_t>(c.height >> 8U),
                        static_cast<std::uint8_t>(c.height)}));
    EXPECT_EQ(chunks[1].data,
              std::vector<std::uint8_t>(act.begin(), act.end()));
    if (c.transparentZero) {
      EXPECT_EQ(chunks[2].data, std::vector<std::uint8_t>{0});
    }
    // IDAT is second to last with or without tRNS, so counting from the end suits both lists.
    const std::vector<std::uint8_t> rows =
        inflateFixed(chunks[chunks.size() - 2].data);
    ASSERT_EQ(rows.size(), (std::size_t{c.width} + 1) * c.height);
    for (std::size_t y = 0; y < c.height; ++y) {
      const auto* row = &rows[y * (c.width + 1)];
      ASSERT_EQ(row[0], 0) << "filter of row " << y;
      ASSERT_TRUE(std::equal(row + 1, row + 1 + c.width, &indices[y * c.width]))
          << "row " << y;
    }
  }
  // With a side of 0 the writer sets up no state, so this index is never read and take() returns
  // an empty vector.
  const std::uint8_t one = 0;
  EXPECT_TRUE(encodePicturePng(palette, {&one, 0, 1, false}).empty());
  EXPECT_TRUE(encodePicturePng(palette, {&one, 1, 0, false}).empty());
}

// The page writes a large picture's PNG a piece at a time, between
// frames: the pieces must not show in the file.
TEST(PicturePngTest, PictureWrittenInPiecesIsTheSameFile) {
  const Palette palette = testing::generatedPalette(1797000000u);
  const std::vector<std::uint8_t> indices = pictureIndices(300, 40);
  const IndexedPicture picture{indices.data(), 300, 40, true};
  const std::vector<std::uint8_t> whole = encodePicturePng(palette, picture);
  // A row here is 301 bytes, so the budgets stop after single bytes, inside rows, and once a row.
  for (const std::size_t budget :
       {std::size_t{1}, std::size_t{7}, std::size_t{301}}) {
    SCOPED_TRACE(budget);
    PicturePngWriter writer(palette, picture);
    // Starts at 1 because the call that finishes the file returns true and so isn't counted in the
    // loop.
    int pieces = 1;
    while (!writer.write(budget)) {
      ++pieces;
    }
    EXPECT_GT(pieces, 1);
    // take() hands the file over and leaves the writer empty, so it is called just once.
    EXPECT_EQ(writer.take(), whole);
  }
}

// A sprite sheet's worth of flat shapes stays within a few kilobytes.
TEST(PicturePngTest, FlatPictureIsSmall) {
  constexpr std::uint32_t kSide = 256;
  std::vector<std::uint8_t> indices(std::size_t{kSide} * kSide, 0);
  for (std::uint32_t y = 0; y < kSide; ++y) {
    for (std::uint32_t x = 0; x < kSide; ++x) {
      // The casts come before the subtraction; in unsigned arithmetic the left half of a tile
      // would wrap round instead of going negative.
      const int dx = static_cast<int>(x % 64) - 32;
      const int dy = static_cast<int>(y % 64) - 32;
      // One disc in each 64 x 64 tile, about 24 pixels in radius, on a background of entry 0. The
      // index depends on the tile, with a cap one higher at the top: the centre of the second tile
      // in the top row is 30 + 4 + 0 + 0 = 34, its cap 35.
      if (dx * dx + dy * dy < 600) {
        indices[y * kSide + x] = static_cast<std::uint8_t>(
            30 + (x / 64) * 4 + (y / 64) + (dy < -10 ? 1 : 0));
      }
    }
  }
  const std::vector<std::uint8_t> png =
      encodePicturePng(testing::generatedPalette(1797000000u),
                       {indices.data(), kSide, kSide, true});
  EXPECT_LT(png.size(), 8192u) << "literals alone would take 74 KB";
}

}  // namespace
}  // namespace pal256
