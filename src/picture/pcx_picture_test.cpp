/*
 * Checks the PCX coder by reading its files back with a small decoder that takes nothing from the
 * writer but the header size. One test compares size, indices and palette over edge sizes and
 * tries two refused widths; the other checks that a file written in pieces equals the one written
 * in a single go.
 */
#include "picture/pcx_picture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/act_file.h"
#include "formats/pcx_swatch.h"
#include "test_support/sample_palettes.h"

namespace pal256 {
namespace {

// A PCX picture read as a decoder reads one: the size from the header, each
// line of bytes-per-line bytes decoded on its own and cut to the width.
struct DecodedPcx {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::size_t bytesPerLine = 0;
  std::vector<std::uint8_t> indices;
  std::vector<std::uint8_t> palette;
};
DecodedPcx decodePicture(const std::vector<std::uint8_t>& file) {
  DecodedPcx out;
  const auto u16 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(file[at] | (file[at + 1] << 8U));
  };
  EXPECT_EQ(file[0], 0x0A);
  EXPECT_EQ(file[1], 5);
  EXPECT_EQ(file[2], 1);
  EXPECT_EQ(file[3], 8);
  EXPECT_EQ(file[65], 1);
  // The header holds the first and last coordinates, so a picture one pixel wide has 0 in both and
  // the 1 makes up the difference.
  out.width = u16(8) - u16(4) + 1;
  out.height = u16(10) - u16(6) + 1;
  out.bytesPerLine = u16(66);
  std::size_t at = kPcxHeaderSize;
  // The last 769 bytes are the marker and 256 colours of three bytes; what lies between the header
  // and them is image data.
  const std::size_t end = file.size() - 769;
  for (std::uint32_t y = 0; y < out.height; ++y) {
    std::vector<std::uint8_t> line;
    while (line.size() < out.bytesPerLine && at < end) {
      // Both top bits set mark a count, whose low six bits are the length: 0xC5 0x07 stands for
      // five 7s.
      if ((file[at] & 0xC0) == 0xC0) {
        line.insert(line.end(), file[at] & 0x3Fu, file[at + 1]);
        at += 2;
      } else {
        line.push_back(file[at++]);
      }
    }
    // A run is inserted whole, so one that went past the line's end would leave the line too long
    // here.
    EXPECT_EQ(line.size(), out.bytesPerLine) << "a run crosses line " << y;
    // After a failed check above, this still leaves enough bytes for the copy below, which drops
    // the pad byte.
    line.resize(out.bytesPerLine);
    out.indices.insert(out.indices.end(), line.begin(),
                       line.begin() + static_cast<std::ptrdiff_t>(out.width));
  }
  EXPECT_EQ(at, end) << "the image data ends at the palette";
  EXPECT_EQ(file[end], 0x0C);
  out.palette.assign(file.begin() + static_cast<std::ptrdiff_t>(end) + 1,
                     file.end());
  return out;
}

TEST(PcxPictureTest, PictureReadsBackToItsIndicesAndPalette) {
  const Palette palette = testing::generatedPalette(1797000000u);
  const PaletteBytes act = encodeActFile(palette);
  struct Case {
    std::uint32_t width;
    std::uint32_t height;
    std::size_t bytesPerLine;
  };
  const Case cases[] = {
      {1, 1, 2},          // the least, made even
      {7, 5, 8},          // odd: one pad byte a line
      {200, 3, 200},      // runs longer than 63
      {65535, 1, 65535},  // the widest: 65536 does not fit
      {1, 65535, 2},      // the tallest
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    // Runs of every length up to 70 of values on both sides of 0xC0.
    std::vector<std::uint8_t> indices;
    // Starts with one 0xC0, two 37s, three 74s and four 0xC3s. Runs take no notice of the width,
    // so some go on over a line's end, where the coder has to break them.
    for (std::size_t i = 0, run = 1;
         indices.size() < std::size_t{c.width} * c.height;
         ++i, run = run % 70 + 1) {
      const auto value =
          static_cast<std::uint8_t>(i % 3 == 0 ? 0xC0 + i % 64 : i * 37);
      for (std::size_t k = 0;
           k < run && indices.size() < std::size_t{c.width} * c.height; ++k) {
        indices.push_back(value);
      }
    }
    const std::vector<std::uint8_t> file =
        encodePicturePcx(palette, {indices.data(), c.width, c.height, false});
    ASSERT_FALSE(file.empty());
    const DecodedPcx decoded = decodePicture(file);
    EXPECT_EQ(decoded.width, c.width);
    EXPECT_EQ(decoded.height, c.height);
    EXPECT_EQ(decoded.bytesPerLine, c.bytesPerLine);
    EXPECT_TRUE(decoded.indices == indices);
    // With both ends given for each side, a palette of the wrong length fails too.
    EXPECT_TRUE(std::equal(act.begin(), act.end(), decoded.palette.begin(),
                           decoded.palette.end()));
  }
  // One byte is enough for both pictures, since the size is refused before an index is read.
  const std::uint8_t one = 0;
  EXPECT_TRUE(encodePicturePcx(palette, {&one, 0, 1, false}).empty());
  EXPECT_TRUE(encodePicturePcx(palette, {&one, 65536, 1, false}).empty());
}

// The page writes a large picture's PCX a few lines at a time.
TEST(PcxPictureTest, PictureWrittenInPiecesIsTheSameFile) {
  const Palette palette = testing::generatedPalette(1797000000u);
  std::vector<std::uint8_t> indices(std::size_t{33} * 20);
  // Runs of five in lines of 33: the seventh run has three indices at the end of the first line
  // and two at the start of the next.
  for (std::size_t i = 0; i < indices.size(); ++i) {
    indices[i] = static_cast<std::uint8_t>(i / 5 * 37);
  }
  const IndexedPicture picture{indices.data(), 33, 20, false};
  const std::vector<std::uint8_t> whole = encodePicturePcx(palette, picture);
  ASSERT_FALSE(whole.empty());
  for (const std::size_t budget : {std::size_t{1}, std::size_t{100}}) {
    SCOPED_TRACE(budget);
    PicturePcxWriter writer(palette, picture);
    // Counts the last call too, the one that returns true. Lines are 34 bytes with the pad, so a
    // budget of 1 takes 20 calls of one line and 100 takes 7 of up to three.
    int pieces = 1;
    while (!writer.write(budget)) {
      ++pieces;
    }
    EXPECT_GT(pieces, 1);
    EXPECT_EQ(writer.take(), whole);
  }
}

}  // namespace
}  // namespace pal256
