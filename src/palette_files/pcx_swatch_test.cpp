/*
 * Checks both PCX encoders by reading their output back with small decoders written here. The
 * swatch is checked at fixed offsets, 128 for the image, 384 for the marker and 385 for the
 * palette, in memory and once through files on disk. The picture encoder is checked by a round
 * trip over sizes and runs at its limits, then by sizes it must refuse. Palettes come from
 * generated(), and the expected palette bytes from the ACT encoder.
 */
#include "palette_files/pcx_swatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "palette/generator.h"
#include "palette_files/act_file.h"
#include "test_support/temp_dir.h"

namespace pal256 {
namespace {

// The same seed has to give the same palette on each call: one test encodes generated(1765432100u)
// and compares it with the ACT bytes of a second call.
Palette generated(std::uint32_t seed) {
  Palette palette;
  generatePalette(palette, seed);
  return palette;
}

// A plain PCX run-length decoder: a byte with its two top bits set is a
// count (low six bits) for the byte after it; any other byte is one pixel.
std::vector<std::uint8_t> decodeRunLength(const std::uint8_t* data,
                                          std::size_t size) {
  std::vector<std::uint8_t> pixels;
  for (std::size_t i = 0; i < size; ++i) {
    // C3 05 gives three pixels of 5. A count in the last place has no byte after it and is kept as
    // a pixel, so data[i + 1] stays inside the buffer. Lines are not told apart here, which suits
    // the swatch as it holds no runs.
    if ((data[i] & 0xC0) == 0xC0 && i + 1 < size) {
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
  const PcxSwatchBytes file = encodePcxSwatch(generated(0));
  // Marks the bytes the table accounts for, so that the last loop can demand zero of the rest.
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
  const PcxSwatchBytes file = encodePcxSwatch(generated(0));
  // Comes before decoding: a byte taken for a count would swallow its neighbour and shift the
  // pixels after it.
  for (std::size_t i = kPcxHeaderSize; i < kPcxMarkerOffset; ++i) {
    ASSERT_LT(file[i], 0xC0) << "byte " << i << " would read as a count";
  }
  const std::vector<std::uint8_t> pixels =
      decodeRunLength(file.data() + kPcxHeaderSize, kPcxImageSize);
  ASSERT_EQ(pixels.size(), 16u * 16u);
  for (std::size_t y = 0; y < 16; ++y) {
    for (std::size_t x = 0; x < 16; ++x) {
      // Even columns show entry 0; odd ones count on, eight a row: x 5, y 2 gives 8 * 2 + 2 = 18.
      const std::size_t expected = x % 2 == 0 ? 0 : 8 * y + (x - 1) / 2;
      ASSERT_EQ(pixels[16 * y + x], expected) << "x " << x << " y " << y;
    }
  }
  EXPECT_EQ(pixels[16 * 15 + 15], 127);
}

TEST(PcxSwatchTest, OnlyTheTrailingPaletteDependsOnThePalette) {
  const PcxSwatchBytes a = encodePcxSwatch(generated(0));
  const PcxSwatchBytes b = encodePcxSwatch(generated(1765432100u));
  ASSERT_EQ(a.size(), 1153u);
  EXPECT_TRUE(std::equal(a.begin(), a.begin() + kPcxMarkerOffset, b.begin()));
  EXPECT_EQ(a[384], 0x0C);

  const Palette palette = generated(1765432100u);
  const PaletteBytes act = encodeActFile(palette);
  EXPECT_TRUE(std::equal(act.begin(), act.end(), b.begin() + 385));
}

TEST(PcxSwatchTest, WrittenFileEndsWithTheActFile) {
  testing::TempDir dir;
  const Palette palette = generated(7);
  ASSERT_TRUE(writePcxSwatch((dir / "pal256_7.pcx").c_str(), palette).ok());
  ASSERT_TRUE(writeActFile((dir / "act256_7.act").c_str(), palette).ok());
  const std::vector<std::uint8_t> pcx = testing::readFile(dir / "pal256_7.pcx");
  const std::vector<std::uint8_t> act = testing::readFile(dir / "act256_7.act");
  // Stops here on a wrong size, as pcx.end() - 768 below needs at least that many bytes.
  ASSERT_EQ(pcx.size(), 1153u);
  ASSERT_EQ(act.size(), 768u);
  EXPECT_TRUE(std::equal(act.begin(), act.end(), pcx.end() - 768));
}

// A PCX picture read as a decoder reads one: the size from the header, each
// line of bytes-per-line bytes decoded on its own and cut to the width.
struct DecodedPcx {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::size_t bytesPerLine = 0;
  std::vector<std::uint8_t> indices;
  std::vector<std::uint8_t> palette;
};
// The checks in here are EXPECTs, so decoding goes on after a wrong field; the caller has to pass
// a file long enough for the header and the 769 bytes at the end.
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
  out.width = u16(8) - u16(4) + 1;
  out.height = u16(10) - u16(6) + 1;
  out.bytesPerLine = u16(66);
  std::size_t at = kPcxHeaderSize;
  // The marker and the 768 palette bytes are found from the end, since the length of the coded
  // image varies with its runs.
  const std::size_t end = file.size() - 769;
  for (std::uint32_t y = 0; y < out.height; ++y) {
    std::vector<std::uint8_t> line;
    // Stops at or past bytesPerLine: a run reaching into the next line makes this one too long,
    // which the size check below reports.
    while (line.size() < out.bytesPerLine && at < end) {
      if ((file[at] & 0xC0) == 0xC0) {
        line.insert(line.end(), file[at] & 0x3Fu, file[at + 1]);
        at += 2;
      } else {
        line.push_back(file[at++]);
      }
    }
    EXPECT_EQ(line.size(), out.bytesPerLine) << "a run crosses line " << y;
    // Brings a line of the wrong length back to bytesPerLine, so that the cut to the width stays
    // in range.
    line.resize(out.bytesPerLine);
    out.indices.insert(out.indices.end(), line.begin(),
                       line.begin() + out.width);
  }
  EXPECT_EQ(at, end) << "the image data ends at the palette";
  EXPECT_EQ(file[end], 0x0C);
  out.palette.assign(file.begin() + static_cast<std::ptrdiff_t>(end) + 1,
                     file.end());
  return out;
}

TEST(PcxSwatchTest, PictureReadsBackToItsIndicesAndPalette) {
  const Palette palette = generated(1797000000u);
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
    // The run goes from 1 to 70, then starts at 1 again. i = 3 gives 0xC3, which needs a count
    // even when alone; i = 1 gives 37, which does not. The inner loop cuts the last run off at the
    // picture's size.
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
    // An empty file would make file.size() - 769 wrap round in decodePicture.
    ASSERT_FALSE(file.empty());
    const DecodedPcx decoded = decodePicture(file);
    EXPECT_EQ(decoded.width, c.width);
    EXPECT_EQ(decoded.height, c.height);
    EXPECT_EQ(decoded.bytesPerLine, c.bytesPerLine);
    EXPECT_TRUE(decoded.indices == indices);
    EXPECT_TRUE(std::equal(act.begin(), act.end(), decoded.palette.begin(),
                           decoded.palette.end()));
  }
  // One byte is enough to point at: both sizes are refused before an index is read.
  const std::uint8_t one = 0;
  EXPECT_TRUE(encodePicturePcx(palette, {&one, 0, 1, false}).empty());
  EXPECT_TRUE(encodePicturePcx(palette, {&one, 65536, 1, false}).empty());
}

}  // namespace
}  // namespace pal256
