/*
 * Tests the PNG encoders by taking their output apart with a small decoder kept here, so that no
 * encoder code judges itself. chunksOf splits a file into chunks, crcOf recomputes each checksum,
 * and inflateFixed unpacks the image data into rows, which are compared with the palette indices
 * that went in. The helpers return values, so they can't use ASSERT macros: they record a failure
 * with EXPECT and leave by themselves where going on would read out of bounds. The palette chunk
 * is compared with the output of encodeActFile, and pictureIndices supplies repeatable test
 * pictures.
 */
#include "palette_files/png_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "palette_files/act_file.h"
#include "test_support/sample_palettes.h"

namespace pal256 {
namespace {

// A chunk as the file holds it.
struct Chunk {
  std::string type;
  std::vector<std::uint8_t> data;
  // As stored in the file; crcOf gives the value it must equal.
  std::uint32_t crc = 0;
};

// Reads four bytes, highest first, as PNG and the zlib trailer store numbers: 00 00 02 00 gives
// 512. The caller must have four bytes to read.
std::uint32_t u32be(const std::uint8_t* bytes) {
  return (std::uint32_t{bytes[0]} << 24U) | (std::uint32_t{bytes[1]} << 16U) |
         (std::uint32_t{bytes[2]} << 8U) | bytes[3];
}

// The PNG's chunks, in order; a chunk that runs past the end fails the test.
std::vector<Chunk> chunksOf(const std::uint8_t* png, std::size_t size) {
  std::vector<Chunk> chunks;
  // The first 8 bytes are the PNG signature, which isn't a chunk.
  for (std::size_t at = 8; at < size;) {
    const std::uint32_t length = u32be(&png[at]);
    EXPECT_LE(at + 12 + length, size);
    // Each chunk has 12 bytes around its data: 4 of length, 4 of type and 4 of CRC. EXPECT_LE only
    // records the failure, so this check is what keeps the copies below inside the file.
    if (at + 12 + length > size) {
      break;
    }
    const auto* const body = &png[at + 8];
    chunks.push_back({std::string(&png[at + 4], &png[at + 8]),
                      std::vector<std::uint8_t>(body, body + length),
                      u32be(body + length)});
    at += 12 + length;
  }
  return chunks;
}
// png.size, not the size of the byte container, says where the file ends.
std::vector<Chunk> chunksOf(const PngBytes& png) {
  return chunksOf(png.bytes.data(), png.size);
}

// CRC-32 as PNG defines it, of the type and data.
std::uint32_t crcOf(const Chunk& chunk) {
  std::vector<std::uint8_t> bytes(chunk.type.begin(), chunk.type.end());
  bytes.insert(bytes.end(), chunk.data.begin(), chunk.data.end());
  // The register starts as all ones and is inverted at the end. The length field takes no part, so
  // a chunk without data still has a CRC, that of its four type letters.
  std::uint32_t crc = 0xFFFFFFFF;
  for (const std::uint8_t byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) {
      // The reflected form of the polynomial: bits leave at the low end, so the shift goes right.
      crc = (crc & 1U) != 0 ? (crc >> 1U) ^ 0xEDB88320U : crc >> 1U;
    }
  }
  return ~crc;
}

// Inflates a zlib stream of fixed-Huffman deflate blocks (all the encoder
// writes; anything else fails the test). Returns the bytes, and checks the
// header and the Adler-32.
std::vector<std::uint8_t> inflateFixed(const std::vector<std::uint8_t>& zlib) {
  std::vector<std::uint8_t> out;
  // Two header bytes and the four of the Adler-32 are the least a zlib stream can have.
  EXPECT_GE(zlib.size(), 6u);
  // The header's two bytes, read as one big-endian number, must be a multiple of 31: 0x78 0x01 is
  // 30721, or 31 * 991.
  EXPECT_EQ((zlib[0] * 256 + zlib[1]) % 31, 0);
  EXPECT_EQ(zlib[0] & 0x0F, 8) << "not deflate";
  // Position in bits from the start of the stream, past the 16 of the header. Both readers below
  // share it and move it on, so the order of their calls is the order of the fields.
  std::size_t bit = 16;
  // For block headers and extra bits. A count of 0 returns 0 and moves nothing, which symbols
  // without extra bits rely on.
  const auto read = [&](int count) {  // least significant bit first
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i, ++bit) {
      value |= ((static_cast<unsigned>(zlib[bit / 8]) >> (bit % 8)) & 1U)
               << static_cast<unsigned>(i);
    }
    return value;
  };
  // Huffman codes are packed the other way round from numbers: the bits 1, 0, 0 in stream order
  // make 4 here, but 1 in read.
  const auto code = [&](int count) {  // a Huffman code, first bit first
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i, ++bit) {
      value = (value << 1U) |
              ((static_cast<unsigned>(zlib[bit / 8]) >> (bit % 8)) & 1U);
    }
    return value;
  };
  // Indexed by symbol - 257, together with lengthExtra. Symbol 266 is index 9: base 13 and one
  // extra bit, so a length of 13 or 14.
  const int lengthBase[] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                            15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                            67, 83, 99, 115, 131, 163, 195, 227, 258};
  const int lengthExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                             2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  bool last = false;
  // The last four bytes are the checksum, not blocks. A stream that gets there without a final
  // block ends the loop with `last` still false, which the check after it reports.
  while (!last && bit / 8 < zlib.size() - 4) {
    last = read(1) == 1;
    EXPECT_EQ(read(2), 1u) << "not a fixed-Huffman block";
    for (;;) {
      // Fixed codes are 7, 8 or 9 bits long. Seven bits are read first, and more only if their
      // value shows that the code is longer.
      std::uint32_t symbol = code(7);
      if (symbol <= 23) {
        symbol += 256;
      } else {
        // The first seven bits were at least 24, so eight give at least 0x30 and no value falls
        // below the literal range. 0x30 to 0xBF are the literals 0 to 143, 0xC0 to 0xC7 the
        // symbols 280 to 287.
        symbol = (symbol << 1U) | code(1);
        if (symbol >= 0x30 && symbol <= 0xBF) {
          symbol -= 0x30;
        } else if (symbol >= 0xC0 && symbol <= 0xC7) {
          symbol = symbol - 0xC0 + 280;
        } else {
          // Nine-bit codes run from 0x190 to 0x1FF for the literals 144 to 255: 0xC8 followed by a
          // 0 bit is 0x190, literal 144.
          symbol = ((symbol << 1U) | code(1)) - 0x190 + 144;
        }
      }
      if (symbol < 256) {
        out.push_back(static_cast<std::uint8_t>(symbol));
        continue;
      }
      if (symbol == 256) {
        break;
      }
      const std::size_t lengthCode = symbol - 257;
      // Symbols 286 and 287 have codes but no length; they would index past the end of both
      // tables.
      if (lengthCode >= 29) {
        ADD_FAILURE() << "length symbol " << symbol;
        return out;
      }
      const std::size_t length =
          static_cast<std::size_t>(lengthBase[lengthCode]) +
          read(lengthExtra[lengthCode]);
      const std::uint32_t distanceCode = code(5);
      EXPECT_LT(distanceCode, 30u);
      // From code 4 on, each pair of codes has one more extra bit than the pair before. Code 10
      // has 10 / 2 - 1 = 4 extra bits and base (2 << 4) + 1 = 33, so it covers distances 33 to 48.
      const int extra =
          distanceCode < 4 ? 0 : static_cast<int>(distanceCode / 2 - 1);
      const std::size_t base =
          distanceCode < 4
              ? distanceCode + 1
              : ((2U + (distanceCode & 1U)) << static_cast<unsigned>(extra)) +
                    1;
      const std::size_t distance = base + read(extra);
      EXPECT_LE(distance, out.size());
      if (distance > out.size()) {
        return out;
      }
      // Copied byte by byte because a match may overlap its own output: distance 1 and length 258
      // repeat the last byte 258 times. out.size() grows with each push, so the source moves along
      // too.
      for (std::size_t i = 0; i < length; ++i) {
        out.push_back(out[out.size() - distance]);
      }
    }
  }
  EXPECT_TRUE(last);
  // Adler-32 covers the unpacked bytes: `a` is 1 plus their sum, `b` the sum of the successive
  // values of `a`. A single byte 1 gives a = 2 and b = 2, stored as 00 02 00 02.
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  for (const std::uint8_t byte : out) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  EXPECT_EQ(u32be(&zlib[zlib.size() - 4]), (b << 16U) | a) << "Adler-32";
  return out;
}

TEST(PngImageTest, ChunksHoldTheImageAndTheActAsItsPalette) {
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
    // Stops here on a wrong count, since the checks below index the chunks.
    ASSERT_EQ(chunks.size(), 4u);
    EXPECT_EQ(chunks[0].type, "IHDR");
    EXPECT_EQ(chunks[1].type, "PLTE");
    EXPECT_EQ(chunks[2].type, "IDAT");
    EXPECT_EQ(chunks[3].type, "IEND");
    for (const Chunk& chunk : chunks) {
      EXPECT_EQ(chunk.crc, crcOf(chunk)) << chunk.type;
    }
    const auto side = static_cast<std::uint32_t>(16 * scale);
    // Width and height as four big-endian bytes each, then bit depth 8, colour type 3 (palette),
    // and 0 for compression, filter method and interlacing. The upper two bytes can be 0 because
    // the side is below 65536; a side of 512 ends in 2, 0.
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

TEST(PngImageTest, RowsAreTheIndicesInOrderEachEntryASquare) {
  for (const int scale : {kPngSmallScale, kPngLargeScale}) {
    SCOPED_TRACE(scale);
    const PngBytes png =
        encodePalettePng(testing::generatedPalette(1797000000u), scale);
    const std::vector<Chunk> chunks = chunksOf(png);
    ASSERT_EQ(chunks.size(), 4u);
    const std::vector<std::uint8_t> rows = inflateFixed(chunks[2].data);
    const std::size_t side = std::size_t{16} * static_cast<std::size_t>(scale);
    // Each row is one filter byte followed by `side` indices.
    ASSERT_EQ(rows.size(), side * (side + 1));
    for (std::size_t y = 0; y < side; ++y) {
      // Filter 0 leaves a row as it is, so its bytes can be compared with the indices directly.
      ASSERT_EQ(rows[y * (side + 1)], 0) << "filter of row " << y;
      for (std::size_t x = 0; x < side; ++x) {
        // At a scale of 32, pixel x = 40, y = 70 lies in column 1 of row 2, which is entry 33.
        const std::size_t entry = (y / static_cast<std::size_t>(scale)) * 16 +
                                  x / static_cast<std::size_t>(scale);
        ASSERT_EQ(rows[y * (side + 1) + 1 + x], entry) << x << ", " << y;
      }
    }
  }
}

// The stream depends on the scale alone, and the large image stays small.
TEST(PngImageTest, ImageDataIsTheSameForEveryPaletteAndSmall) {
  Palette black;
  const PngBytes a =
      encodePalettePng(testing::generatedPalette(1797000000u), kPngLargeScale);
  const PngBytes b = encodePalettePng(black, kPngLargeScale);
  EXPECT_EQ(chunksOf(a)[2].data, chunksOf(b)[2].data);
  EXPECT_LT(a.size, 5000u) << "512 x 512 pixels in a few kilobytes";
  EXPECT_EQ(encodePalettePng(black, 2).size, 0u) << "an unknown scale";
}

// Pictures of every kind of content the stream meets: noise (literals),
// runs, rows like the one above, and repeats farther back.
std::vector<std::uint8_t> pictureIndices(std::uint32_t width,
                                         std::uint32_t height) {
  std::vector<std::uint8_t> indices(std::size_t{width} * height);
  // A fixed seed makes the picture the same on every run and for every call with the same size.
  std::uint32_t noise = 12345;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      noise = noise * 1103515245U + 12345U;
      std::uint8_t value = 0;
      switch (y % 4) {
        case 0:
          // The top byte, because the low bits of such a generator repeat after short periods.
          value = static_cast<std::uint8_t>(noise >> 24U);
          break;
        case 1:
          // Runs of five equal indices; the cast wraps to 0 at x = 1280.
          value = static_cast<std::uint8_t>(x / 5);
          break;
        case 2:
          // y is at least 2 here, so the row above exists and is already filled.
          value = indices[(y - 1) * width + x];
          break;
        default:
          // Repeats every 13 pixels with values from 200 to 212.
          value = static_cast<std::uint8_t>((x * 7) % 13 + 200);
          break;
      }
      indices[std::size_t{y} * width + x] = value;
    }
  }
  return indices;
}

TEST(PngImageTest, PictureReadsBackToItsIndicesWithTheActAsItsPalette) {
  const Palette palette = testing::generatedPalette(1797000000u);
  const PaletteBytes act = encodeActFile(palette);
  struct Case {
    std::uint32_t width;
    std::uint32_t height;
    bool transparentZero;
  };
  // A single pixel, odd sizes, and a row of 40000, longer than the 32768 bytes a deflate match can
  // reach back, so there the row above is out of reach.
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
    ASSERT_EQ(types, expected);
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
      // One alpha byte makes entry 0 fully transparent; entries beyond the end of tRNS count as
      // opaque.
      EXPECT_EQ(chunks[2].data, std::vector<std::uint8_t>{0});
    }
    // IDAT is counted from the end because tRNS, where present, shifts its index from 2 to 3.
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
  const std::uint8_t one = 0;
  // The pointer is valid, so only the zero width or height can be what gives the empty result.
  EXPECT_TRUE(encodePicturePng(palette, {&one, 0, 1, false}).empty());
  EXPECT_TRUE(encodePicturePng(palette, {&one, 1, 0, false}).empty());
}

// The page writes a large picture's PNG a piece at a time, between
// frames: the pieces must not show in the file.
TEST(PngImageTest, PictureWrittenInPiecesIsTheSameFile) {
  const Palette palette = testing::generatedPalette(1797000000u);
  const std::vector<std::uint8_t> indices = pictureIndices(300, 40);
  const IndexedPicture picture{indices.data(), 300, 40, true};
  const std::vector<std::uint8_t> whole = encodePicturePng(palette, picture);
  // 301 is one row of this picture, 300 indices and the filter byte.
  for (const std::size_t budget :
       {std::size_t{1}, std::size_t{7}, std::size_t{301}}) {
    SCOPED_TRACE(budget);
    PicturePngWriter writer(palette, picture);
    int pieces = 1;
    // write returns true once the file is complete, and only then is it taken. `pieces` starts at
    // 1 to count that last call.
    while (!writer.write(budget)) {
      ++pieces;
    }
    // Without this, a writer that ignored its budget and finished in one call would pass too.
    EXPECT_GT(pieces, 1);
    EXPECT_EQ(writer.take(), whole);
  }
}

// A sprite sheet's worth of flat shapes stays within a few kilobytes.
TEST(PngImageTest, FlatPictureIsSmall) {
  constexpr std::uint32_t kSide = 256;
  std::vector<std::uint8_t> indices(std::size_t{kSide} * kSide, 0);
  for (std::uint32_t y = 0; y < kSide; ++y) {
    for (std::uint32_t x = 0; x < kSide; ++x) {
      // Converted before subtracting: unsigned values would wrap instead of giving -32 to 31
      // around the centre of each 64-pixel cell.
      const int dx = static_cast<int>(x % 64) - 32;
      const int dy = static_cast<int>(y % 64) - 32;
      if (dx * dx + dy * dy < 600) {
        // One disc per cell, in indices from 30 to 46, with a cap one index higher at the top; the
        // background stays 0, the transparent entry.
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
