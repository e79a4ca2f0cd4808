#include "picture/picture_shrink.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace pal256 {
namespace {

// Small pixel `to` from the sums of its square of `pixels` pixels: red,
// green and blue times weight, and `weight`; its alpha is `alphaOfWeight`
// times the mean weight. Each a mean rounded half up: floor((2 * sum +
// count) / (2 * count)), for sum <= 255 * count. With no weight at all it
// is (0, 0, 0, 0).
[[gnu::always_inline]] inline void putMean(
    const SmallDivider& divide, std::uint64_t red, std::uint64_t green,
    std::uint64_t blue, std::uint64_t weight, std::uint64_t alphaOfWeight,
    std::uint64_t pixels, std::uint8_t* to) {
  if (weight == 0) {
    to[0] = to[1] = to[2] = to[3] = 0;
    return;
  }
  to[0] = static_cast<std::uint8_t>(divide(2 * red + weight, 2 * weight));
  to[1] = static_cast<std::uint8_t>(divide(2 * green + weight, 2 * weight));
  to[2] = static_cast<std::uint8_t>(divide(2 * blue + weight, 2 * weight));
  to[3] = static_cast<std::uint8_t>(
      divide(2 * weight * alphaOfWeight + pixels, 2 * pixels));
}

// The small copy of pixels that `addRows(top, down, sums)` adds, those of
// rows `top` to `top + down`, to the sums of their squares (`sums`, all 0,
// holds 4 for each square, left to right): red, green and blue times
// weight, and weight; a pixel's alpha is its weight times `alphaOfWeight`.
// Sums reach 255 * 255 a pixel, over more pixels than 32 bits hold.
template <typename AddRows>
void shrink(std::uint32_t width, std::uint32_t rows, std::uint32_t n,
            std::uint64_t alphaOfWeight, std::vector<std::uint8_t>& out,
            AddRows addRows) {
  const std::size_t columns = (std::size_t{width} + n - 1) / n;
  const std::size_t smallRows = (std::size_t{rows} + n - 1) / n;
  out.resize(columns * smallRows * 4);
  std::vector<std::uint64_t> sums(columns * 4);  // a row of small pixels'
  // The largest count a mean divides by: a square's weight (255 a pixel
  // where the weight is alpha), doubled.
  const std::uint64_t square = std::uint64_t{n} * n;
  const SmallDivider divide(2 * square * (alphaOfWeight == 1 ? 255 : 1));
  for (std::size_t small = 0; small < smallRows; ++small) {
    sums.assign(sums.size(), 0);
    const std::size_t top = small * n;
    const std::size_t down = std::min<std::size_t>(n, rows - top);
    addRows(top, down, sums.data());
    std::uint8_t* to = &out[small * columns * 4];
    for (std::size_t column = 0; column < columns; ++column, to += 4) {
      const std::uint64_t* sum = &sums[column * 4];
      putMean(divide, sum[0], sum[1], sum[2], sum[3], alphaOfWeight,
              std::min<std::size_t>(n, width - column * n) * down, to);
    }
  }
}

}  // namespace

SmallDivider::SmallDivider(std::uint64_t largest)
    : magic_(static_cast<std::size_t>(std::min<std::uint64_t>(largest, 4096)) +
             1) {
  for (std::size_t d = 1; d < magic_.size(); ++d) {
    magic_[d] = ((std::uint64_t{1} << 32U) + d - 1) / d;
  }
}

void shrinkPicture(const std::uint8_t* rgba, std::uint32_t width,
                   std::uint32_t rows, std::uint32_t n,
                   std::vector<std::uint8_t>& out) {
  shrink(
      width, rows, n, 1, out,
      [rgba, width, n](std::size_t top, std::size_t down, std::uint64_t* sums) {
        for (std::size_t y = top; y < top + down; ++y) {
          const std::uint8_t* pixel = rgba + y * width * 4;
          std::uint64_t* sum = sums;
          for (std::size_t x = 0; x < width; sum += 4) {
            // Added apart from `sum` (which the bytes might alias) and
            // stored once.
            std::uint64_t red = 0;
            std::uint64_t green = 0;
            std::uint64_t blue = 0;
            std::uint64_t alpha = 0;
            for (const std::size_t end = std::min<std::size_t>(x + n, width);
                 x < end; ++x, pixel += 4) {
              const std::uint64_t a = pixel[3];
              red += pixel[0] * a;
              green += pixel[1] * a;
              blue += pixel[2] * a;
              alpha += a;
            }
            sum[0] += red;
            sum[1] += green;
            sum[2] += blue;
            sum[3] += alpha;
          }
        }
      });
}

void shrinkIndexed(const std::uint8_t* indices, const Palette& palette,
                   std::uint32_t width, std::uint32_t rows, std::uint32_t n,
                   std::vector<std::uint8_t>& out) {
  // Every opaque pixel weighs the same (255, taken out of each sum): a
  // colour is the plain mean of the opaque pixels', alpha 255 times their
  // share of the square. Each entry's red, green, blue and 1 (0 for entry
  // 0, which is clear) are packed 16 bits apart, so that one add sums all
  // four. 257 pixels of 255 fill a field: a square of up to 16 x 16 is
  // summed whole that way; a larger one in pieces of at most 256 pixels.
  constexpr unsigned kField = 16;
  constexpr std::size_t kPiece = 256;
  std::array<std::uint64_t, kPaletteSize> packed{};
  for (std::size_t i = 1; i < kPaletteSize; ++i) {
    const PaletteEntry& entry = palette.entries[i];
    packed[i] = std::uint64_t{entry.r} | std::uint64_t{entry.g} << kField |
                std::uint64_t{entry.b} << (2 * kField) |
                std::uint64_t{1} << (3 * kField);
  }

  if (std::size_t{n} * n <= kPiece) {
    // Each square summed whole, in one number, and its mean put from it:
    // going through shrink()'s four sums a square took back most of what
    // this gains.
    const std::size_t columns = (std::size_t{width} + n - 1) / n;
    const std::size_t smallRows = (std::size_t{rows} + n - 1) / n;
    out.resize(columns * smallRows * 4);
    std::vector<std::uint64_t> squares(columns);
    const SmallDivider divide(2 * std::uint64_t{n} * n);
    std::uint8_t* to = out.data();
    for (std::size_t top = 0; top < rows; top += n) {
      squares.assign(columns, 0);
      const std::size_t down = std::min<std::size_t>(n, rows - top);
      for (std::size_t y = top; y < top + down; ++y) {
        const std::uint8_t* index = indices + y * width;
        std::uint64_t* square = squares.data();
        for (std::size_t x = 0; x < width; ++square) {
          std::uint64_t fields = *square;
          for (const std::size_t end = std::min<std::size_t>(x + n, width);
               x < end; ++x, ++index) {
            fields += packed[*index];
          }
          *square = fields;
        }
      }
      for (std::size_t column = 0; column < columns; ++column, to += 4) {
        const std::uint64_t fields = squares[column];
        putMean(divide, fields & 0xFFFFU, (fields >> kField) & 0xFFFFU,
                (fields >> (2 * kField)) & 0xFFFFU, fields >> (3 * kField), 255,
                std::min<std::size_t>(n, width - column * n) * down, to);
      }
    }
    return;
  }
  shrink(width, rows, n, 255, out,
         [indices, width, n, &packed](std::size_t top, std::size_t down,
                                      std::uint64_t* sums) {
           for (std::size_t y = top; y < top + down; ++y) {
             const std::uint8_t* index = indices + y * width;
             std::uint64_t* sum = sums;
             for (std::size_t x = 0; x < width; sum += 4) {
               const std::size_t end = std::min<std::size_t>(x + n, width);
               while (x < end) {
                 std::uint64_t fields = 0;
                 for (const std::size_t stop = std::min(end, x + kPiece);
                      x < stop; ++x, ++index) {
                   fields += packed[*index];
                 }
                 for (unsigned c = 0; c < 4; ++c) {
                   sum[c] += (fields >> (c * kField)) & 0xFFFFU;
                 }
               }
             }
           }
         });
}

}  // namespace pal256
