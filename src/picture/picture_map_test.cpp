#include "picture/picture_map.h"

#include <gtest/gtest.h>

#include <vector>

#include "picture/reference_picture_map.h"
#include "test_support/sample_palettes.h"

namespace pal256 {
namespace {

// Entries on a coarse lattice, each colour twice (the second at a higher
// index): the midpoints between neighbours tie, along one axis or several.
Palette latticePalette() {
  Palette palette;
  for (std::size_t i = 0; i < kPaletteSize; ++i) {
    const std::size_t k = i % 128;
    palette.entries[i] = {static_cast<std::uint8_t>(k % 8 * 34),
                          static_cast<std::uint8_t>(k / 8 % 4 * 80),
                          static_cast<std::uint8_t>(k / 32 * 60)};
  }
  return palette;
}

// Every entry a different colour within 8 levels of black: all 255 after
// entry 0 are candidates somewhere.
Palette crowdedPalette() {
  Palette palette;
  for (std::size_t i = 0; i < kPaletteSize; ++i) {
    palette.entries[i] = {static_cast<std::uint8_t>(i % 8),
                          static_cast<std::uint8_t>(i / 8 % 8),
                          static_cast<std::uint8_t>(i / 64)};
  }
  return palette;
}

TEST(PictureMapTest, NearestIsTheLeastDistanceAndTheLowestIndexOfEqualOnes) {
  struct Case {
    const char* name;
    Palette palette;
  };
  const Case cases[] = {
      {"seed 1797000000", testing::generatedPalette(1797000000u)},
      {"seed 0", testing::generatedPalette(0)},
      {"seed 1765432100", testing::generatedPalette(1765432100u)},
      {"distinct channels", testing::distinctPalette()},
      {"a lattice: ties everywhere", latticePalette()},
      {"crowded: 255 colours in one sub-cell", crowdedPalette()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NearestEntry nearest(c.palette);
    // Every 8th level with three offsets (both edges of each cell of the
    // search and one inside), then the palette's own colours.
    for (const int offset : {0, 3, 7}) {
      for (int r = offset; r < 256; r += 8) {
        for (int g = offset; g < 256; g += 8) {
          for (int b = offset; b < 256; b += 8) {
            ASSERT_EQ(nearest(r, g, b),
                      testing::referenceNearest(c.palette, r, g, b))
                << r << " " << g << " " << b;
          }
        }
      }
    }
    for (const PaletteEntry& e : c.palette.entries) {
      ASSERT_EQ(nearest(e.r, e.g, e.b),
                testing::referenceNearest(c.palette, e.r, e.g, e.b))
          << int{e.r} << " " << int{e.g} << " " << int{e.b};
    }
  }
  // And every colour of the lattice's ties, one level at a time along the
  // lines between its entries.
  const Palette lattice = latticePalette();
  NearestEntry nearest(lattice);
  for (int r = 0; r < 256; ++r) {
    for (int g = 0; g < 256; g += 40) {
      for (int b = 0; b < 256; b += 30) {
        ASSERT_EQ(nearest(r, g, b), testing::referenceNearest(lattice, r, g, b))
            << r << " " << g << " " << b;
      }
    }
  }
}

// A palette of black at entry 1 (and 0, the transparent pixels') and the
// given colours at entries 2, 3, ...; the rest black.
Palette paletteOf(std::initializer_list<PaletteEntry> colours) {
  Palette palette;
  std::size_t i = 2;
  for (const PaletteEntry& colour : colours) {
    palette.entries[i++] = colour;
  }
  return palette;
}

// Opaque grey pixels of the given levels.
std::vector<std::uint8_t> greys(std::initializer_list<int> levels) {
  std::vector<std::uint8_t> rgba;
  for (const int level : levels) {
    const auto v = static_cast<std::uint8_t>(level);
    rgba.insert(rgba.end(), {v, v, v, 255});
  }
  return rgba;
}

TEST(PictureMapTest, EachMethodGivesTheIndicesWorkedOutByHand) {
  struct Case {
    const char* name;
    Palette palette;
    MapMethod method;
    std::uint32_t width;
    std::vector<std::uint8_t> rgba;
    std::vector<std::uint8_t> expected;
  };
  const Case cases[] = {
      // 128 is nearer white (127 a channel) than black (128): entry 2.
      // Black is entry 1, not 0, which is kept for transparent pixels.
      {"nearest, grey 128",
       paletteOf({{255, 255, 255}}),
       MapMethod::kNearest,
       2,
       greys({128, 127, 0, 255}),
       {2, 1, 1, 2}},
      // Channels kept apart: red to entry 2, green 3, blue 4.
      {"nearest, one channel each",
       paletteOf({{250, 10, 0}, {0, 240, 20}, {5, 0, 230}}),
       MapMethod::kNearest,
       3,
       {200, 0, 0, 255, 0, 200, 0, 255, 0, 0, 200, 255},
       {2, 3, 4}},
      // Grey 128 between black and white. (0,0): t 128, white, d -127:
      // -889 right, -635 below, -127 below right. (1,0): t
      // floor((2048 - 889 + 8) / 16) = 72, black, d 72: 216 below left,
      // 360 below. (0,1): e -635 + 216, t 102, black, d 102: 714 right.
      // (1,1): e -127 + 360 + 714, t 187, white.
      {"Floyd-Steinberg, a grey square",
       paletteOf({{255, 255, 255}}),
       MapMethod::kFloydSteinberg,
       2,
       greys({128, 128, 128, 128}),
       {2, 1, 1, 2}},
      // Row 0 of the matrix (0 32 8 40 2 34 10 42) adds -16 0 -12 4 -15 1
      // -11 5 to 120: 104 120 108 124 105 121 109 125, between 112 (entry
      // 2) and 128 (entry 3); 120 ties, and the lower index takes it.
      {"ordered, row 0",
       paletteOf({{112, 112, 112}, {128, 128, 128}}),
       MapMethod::kOrdered,
       8,
       greys({120, 120, 120, 120, 120, 120, 120, 120}),
       {2, 2, 2, 3, 2, 3, 2, 3}},
      {"ordered, the tie to the lower index",
       paletteOf({{128, 128, 128}, {112, 112, 112}}),
       MapMethod::kOrdered,
       8,
       greys({120, 120, 120, 120, 120, 120, 120, 120}),
       {3, 2, 3, 2, 3, 2, 3, 2}},
      // Row 1 (48 16 56 24 ...) adds 8 -8 12 -4: 128 112 132 116 on 120.
      {"ordered, row 1",
       paletteOf({{112, 112, 112}, {128, 128, 128}}),
       MapMethod::kOrdered,
       4,
       greys({0, 0, 0, 0, 120, 120, 120, 120}),
       {1, 1, 1, 1, 3, 2, 3, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> indices;
    const auto height = static_cast<std::uint32_t>(c.rgba.size() / 4 / c.width);
    EXPECT_FALSE(mapPicture(c.palette, c.method, c.rgba.data(), c.width, height,
                            indices));
    EXPECT_EQ(indices, c.expected);
  }
}

TEST(PictureMapTest, ClearPixelsTakeEntryZeroAndPassNoErrorOn) {
  const Palette palette = paletteOf({{255, 255, 255}, {40, 40, 40}});
  // Alpha 127 is clear, 128 opaque, whatever the colour.
  std::vector<std::uint8_t> rgba = {255, 255, 255, 127, 255, 255, 255, 128,
                                    40,  40,  40,  0,   40,  40,  40,  255};
  for (const MapMethod method :
       {MapMethod::kNearest, MapMethod::kOrdered, MapMethod::kFloydSteinberg}) {
    SCOPED_TRACE(static_cast<int>(method));
    std::vector<std::uint8_t> indices;
    EXPECT_TRUE(mapPicture(palette, method, rgba.data(), 4, 1, indices));
    EXPECT_EQ(indices, (std::vector<std::uint8_t>{0, 2, 0, 3}));
  }
  // Greys of 20, halfway between black and entry 3 (40): the first takes
  // black and passes 7 * 20 sixteenths on, so the second takes entry 3.
  // A clear pixel between them passes nothing on: the third is black.
  const std::vector<std::uint8_t> through = greys({20, 20, 20});
  std::vector<std::uint8_t> blocked = through;
  blocked[7] = 0;
  std::vector<std::uint8_t> indices;
  mapPicture(palette, MapMethod::kFloydSteinberg, through.data(), 3, 1,
             indices);
  EXPECT_EQ(indices, (std::vector<std::uint8_t>{1, 3, 1}));
  EXPECT_TRUE(mapPicture(palette, MapMethod::kFloydSteinberg, blocked.data(), 3,
                         1, indices));
  EXPECT_EQ(indices, (std::vector<std::uint8_t>{1, 0, 1}));
  // Opaque black beside a clear pixel, in a palette the generator made:
  // entry 1, black too. Entry 0, which the PNG then makes transparent, is
  // the clear pixels' alone.
  const Palette generated = testing::generatedPalette(1797000000u);
  ASSERT_EQ(generated.entries[1], (PaletteEntry{0, 0, 0}));
  const std::vector<std::uint8_t> outlined = {0, 0, 0, 0, 0, 0, 0, 255};
  for (const MapMethod method :
       {MapMethod::kNearest, MapMethod::kOrdered, MapMethod::kFloydSteinberg}) {
    SCOPED_TRACE(static_cast<int>(method));
    EXPECT_TRUE(mapPicture(generated, method, outlined.data(), 2, 1, indices));
    EXPECT_EQ(indices, (std::vector<std::uint8_t>{0, 1}));
  }
}

// The page maps in bands of rows; the bands must not show.
TEST(PictureMapTest, BandsOfRowsGiveTheWholePicturesIndices) {
  const Palette palette = testing::generatedPalette(1797000000u);
  constexpr std::uint32_t kWidth = 37;
  constexpr std::uint32_t kHeight = 23;
  std::vector<std::uint8_t> rgba;
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      rgba.insert(rgba.end(), {static_cast<std::uint8_t>(x * 7),
                               static_cast<std::uint8_t>(y * 11),
                               static_cast<std::uint8_t>((x * y) % 256), 255});
    }
  }
  for (const MapMethod method :
       {MapMethod::kNearest, MapMethod::kOrdered, MapMethod::kFloydSteinberg}) {
    SCOPED_TRACE(static_cast<int>(method));
    std::vector<std::uint8_t> whole;
    mapPicture(palette, method, rgba.data(), kWidth, kHeight, whole);
    std::vector<std::uint8_t> banded(whole.size());
    PictureMapper mapper(palette, method, kWidth);
    std::uint32_t y = 0;
    for (const std::uint32_t band : {1U, 5U, 17U}) {
      mapper.mapRows(&rgba[std::size_t{y} * kWidth * 4],
                     &banded[std::size_t{y} * kWidth], band);
      y += band;
    }
    EXPECT_EQ(banded, whole);
  }
}

// The mapper against a plain reading of the header's definitions
// (reference_picture_map.cpp), for each method, on pictures whose errors
// and offsets reach every neighbour with every weight: smooth ramps that
// leave errors of every size, noise, colours past the palette's ends, and
// clear pixels among them; in three generated palettes and the lattice of
// ties.
TEST(PictureMapTest, EveryMethodFollowsItsDefinition) {
  constexpr std::uint32_t kWidth = 67;
  constexpr std::uint32_t kHeight = 41;
  std::vector<std::uint8_t> rgba(std::size_t{kWidth} * kHeight * 4);
  std::uint32_t noise = 2463534242U;
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      noise ^= noise << 13U;
      noise ^= noise >> 17U;
      noise ^= noise << 5U;
      const bool noisy = (x / 8 + y / 6) % 3 == 0;
      const std::uint32_t pixel[4] = {
          noisy ? noise : x * 255 / (kWidth - 1),
          noisy ? noise >> 8U : y * 255 / (kHeight - 1),
          noisy ? noise >> 16U : (x * 3 + y * 5) % 256,
          (noise >> 24U) % 29 == 0 ? noise >> 25U : 255};
      for (std::size_t c = 0; c < 4; ++c) {
        rgba[4 * (std::size_t{y} * kWidth + x) + c] =
            static_cast<std::uint8_t>(pixel[c] & 0xFFU);
      }
    }
  }
  const Palette palettes[] = {
      testing::generatedPalette(0), testing::generatedPalette(1797000000u),
      testing::generatedPalette(0xFFFFFFFFu), latticePalette()};
  for (const MapMethod method :
       {MapMethod::kNearest, MapMethod::kFloydSteinberg, MapMethod::kOrdered}) {
    SCOPED_TRACE(static_cast<int>(method));
    for (const Palette& palette : palettes) {
      std::vector<std::uint8_t> indices;
      (void)mapPicture(palette, method, rgba.data(), kWidth, kHeight, indices);
      const std::vector<std::uint8_t> expected =
          testing::referenceMap(palette, method, rgba.data(), kWidth, kHeight);
      ASSERT_EQ(indices.size(), expected.size());
      std::size_t differ = 0;
      for (std::size_t i = 0; i < indices.size(); ++i) {
        differ += indices[i] != expected[i] ? 1U : 0U;
      }
      EXPECT_EQ(differ, 0U) << "pixels unlike the definition's";
    }
  }
}

}  // namespace
}  // namespace pal256
