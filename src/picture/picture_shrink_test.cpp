#include "picture/picture_shrink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

#include "test_support/sample_palettes.h"

namespace pal256 {
namespace {

// The small copy read straight from its definition: each small pixel's
// square visited on its own, means rounded half up.
std::vector<std::uint8_t> referenceShrink(const std::vector<std::uint8_t>& rgba,
                                          std::size_t width, std::size_t rows,
                                          std::size_t n) {
  const std::size_t columns = (width + n - 1) / n;
  const std::size_t smallRows = (rows + n - 1) / n;
  std::vector<std::uint8_t> out;
  for (std::size_t sy = 0; sy < smallRows; ++sy) {
    for (std::size_t sx = 0; sx < columns; ++sx) {
      double weighed[3] = {0, 0, 0};
      double alpha = 0;
      double pixels = 0;
      for (std::size_t y = sy * n; y < rows && y < (sy + 1) * n; ++y) {
        for (std::size_t x = sx * n; x < width && x < (sx + 1) * n; ++x) {
          const std::uint8_t* p = &rgba[(y * width + x) * 4];
          weighed[0] += static_cast<double>(p[0]) * p[3];
          weighed[1] += static_cast<double>(p[1]) * p[3];
          weighed[2] += static_cast<double>(p[2]) * p[3];
          alpha += p[3];
          pixels += 1;
        }
      }
      // Rounded half up.
      const auto rounded = [](double mean) {
        return static_cast<std::uint8_t>(std::floor(mean + 0.5));
      };
      const auto mean = [alpha, rounded](double channel) {
        return alpha == 0 ? std::uint8_t{0} : rounded(channel / alpha);
      };
      out.insert(out.end(), {mean(weighed[0]), mean(weighed[1]),
                             mean(weighed[2]), rounded(alpha / pixels)});
    }
  }
  return out;
}

// A picture of varied colours and alpha, none of it random.
std::vector<std::uint8_t> sample(std::size_t width, std::size_t rows) {
  std::vector<std::uint8_t> rgba(width * rows * 4);
  for (std::size_t i = 0; i < rgba.size(); ++i) {
    rgba[i] = static_cast<std::uint8_t>((i * 37 + i / 5 * 11) % 256);
  }
  return rgba;
}

// Where a multiply could go wrong: at and just below each multiple of
// each divisor, up to 256 of it, for every divisor the table holds and
// some beyond it.
TEST(PictureShrinkTest, SmallDividerDividesExactly) {
  const SmallDivider divide(5000);
  for (std::uint64_t d = 1; d <= 5000; ++d) {
    for (std::uint64_t k = 0; k <= 256; ++k) {
      for (const std::uint64_t x : {k * d, k * d + d - 1}) {
        if (x <= 256 * d) {
          ASSERT_EQ(divide(x, d), x / d) << x << " / " << d;
        }
      }
    }
  }
}

TEST(PictureShrinkTest, EachPixelIsItsSquaresMeanWeighedByAlpha) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> rgba;
    std::uint32_t width;
    std::uint32_t rows;
    std::uint32_t n;
  };
  std::vector<std::uint8_t> halfClear = sample(5, 4);
  for (std::size_t i = 3; i < halfClear.size(); i += 8) {
    halfClear[i] = 0;
  }
  const Case cases[] = {
      {"n of 1 is the picture", sample(7, 3), 7, 3, 1},
      {"squares cut at the right and bottom", sample(7, 5), 7, 5, 2},
      {"one square taller than the rows", sample(9, 2), 9, 2, 4},
      {"n wider than the picture", sample(3, 3), 3, 3, 8},
      {"every other pixel clear", halfClear, 5, 4, 2},
      // Colours 0 and 1, 2 and 3 at equal alpha: means of x.5 go up; alpha
      // 1 and 2 give 1.5, which goes up too.
      {"halves rounded up", {0, 2, 9, 1, 1, 3, 9, 2}, 2, 1, 2},
      {"a square with no alpha", {10, 20, 30, 0, 40, 50, 60, 0}, 2, 1, 2},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> out;
    shrinkPicture(c.rgba.data(), c.width, c.rows, c.n, out);
    EXPECT_EQ(out, referenceShrink(c.rgba, c.width, c.rows, c.n)) << c.name;
  }
}

TEST(PictureShrinkTest, SumsOfLargeSquaresDoNotOverflow) {
  // 300 x 300 opaque white pixels: 255 * 255 * 90,000 is over 2^32.
  const std::vector<std::uint8_t> white(std::size_t{300} * 300 * 4, 255);
  std::vector<std::uint8_t> out;
  shrinkPicture(white.data(), 300, 300, 300, out);
  EXPECT_EQ(out, (std::vector<std::uint8_t>{255, 255, 255, 255}));
}

TEST(PictureShrinkTest, AnIndexedPictureShrinksAsItsColoursWould) {
  // Entry 0 clear wherever it is: alone, a whole square, among others.
  const Palette palette = testing::generatedPalette(1797000000);
  // Squares of up to 16 x 16 are summed one way, larger ones another.
  for (const std::uint32_t n : {1U, 2U, 3U, 5U, 16U, 17U}) {
    const std::uint32_t width = 3 * n + 2;
    const std::uint32_t rows = 2 * n + 1;
    std::vector<std::uint8_t> indices(std::size_t{width} * rows);
    std::vector<std::uint8_t> rgba;
    for (std::size_t i = 0; i < indices.size(); ++i) {
      indices[i] = i % 4 == 1 || i < 2 * width + 3
                       ? 0
                       : static_cast<std::uint8_t>(i * 29 % 256);
      const PaletteEntry& entry = palette.entries[indices[i]];
      rgba.insert(rgba.end(),
                  {entry.r, entry.g, entry.b,
                   static_cast<std::uint8_t>(indices[i] ? 255 : 0)});
    }
    std::vector<std::uint8_t> small;
    shrinkIndexed(indices.data(), palette, width, rows, n, small);
    EXPECT_EQ(small, referenceShrink(rgba, width, rows, n)) << "n " << n;
  }
}

TEST(PictureShrinkTest, SumsOfLargeIndexedSquaresDoNotOverflow) {
  // Squares of white: 16 x 16 (as much as one sum of a whole square
  // holds), 17 x 17 (summed a row at a time) and 300 x 300 (each row in
  // pieces).
  Palette palette;
  palette.entries[1] = {255, 255, 255};
  for (const std::uint32_t n : {16U, 17U, 300U}) {
    const std::vector<std::uint8_t> white(std::size_t{2} * n * n, 1);
    std::vector<std::uint8_t> out;
    shrinkIndexed(white.data(), palette, 2 * n, n, n, out);
    EXPECT_EQ(out, (std::vector<std::uint8_t>(8, 255))) << "n " << n;
  }
}

}  // namespace
}  // namespace pal256
