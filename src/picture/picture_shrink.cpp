#include "picture/picture_shrink.h"

#include <algorithm>
#include <cstddef>

namespace pal256 {
namespace {

// round(sum / count), half up, for sum <= 255 * count.
std::uint8_t meanOf(const SmallDivider& divide, std::uint64_t sum,
                    std::uint64_t count) {
  return static_cast<std::uint8_t>(divide(2 * sum + count, 2 * count));
}

// The small copy of pixels that `add(y, x, end, sum)` adds, those of row
// `y` from `x` to `end`, to the sums of their square: red, green and blue
// times weight, and weight; a pixel's alpha is its weight times
// `alphaOfWeight`. Sums reach 255 * 255 a pixel, over more pixels than 32
// bits hold.
template <typename AddPixel>
void shrink(std::uint32_t width, std::uint32_t rows, std::uint32_t n,
            std::uint64_t alphaOfWeight, std::vector<std::uint8_t>& out,
            AddPixel add) {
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
    for (std::size_t y = top; y < top + down; ++y) {
      std::uint64_t* sum = sums.data();
      for (std::size_t x = 0; x < width; sum += 4) {
        const std::size_t end = std::min<std::size_t>(x + n, width);
        add(y, x, end, sum);
        x = end;
      }
    }
    std::uint8_t* to = &out[small * columns * 4];
    for (std::size_t column = 0; column < columns; ++column, to += 4) {
      const std::uint64_t* sum = &sums[column * 4];
      const std::uint64_t weight = sum[3];
      if (weight == 0) {
        to[0] = to[1] = to[2] = to[3] = 0;
        continue;
      }
      const std::uint64_t pixels =
          std::min<std::size_t>(n, width - column * n) * down;
      for (int c = 0; c < 3; ++c) {
        to[c] = meanOf(divide, sum[c], weight);
      }
      to[3] = meanOf(divide, weight * alphaOfWeight, pixels);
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
  shrink(width, rows, n, 1, out,
         [rgba, width](std::size_t y, std::size_t x, std::size_t end,
                       std::uint64_t* sum) {
           // Added apart from `sum` (which the bytes might alias) and
           // stored once.
           std::uint64_t red = 0;
           std::uint64_t green = 0;
           std::uint64_t blue = 0;
           std::uint64_t alpha = 0;
           for (const std::uint8_t* pixel = rgba + (y * width + x) * 4; x < end;
                ++x, pixel += 4) {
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
         });
}

void shrinkIndexed(const std::uint8_t* indices, const Palette& palette,
                   std::uint32_t width, std::uint32_t rows, std::uint32_t n,
                   std::vector<std::uint8_t>& out) {
  // Every opaque pixel weighs the same (255, taken out of each sum): a
  // colour is the plain mean of the opaque pixels', alpha 255 times their
  // share of the square.
  shrink(width, rows, n, 255, out,
         [indices, width, &palette](std::size_t y, std::size_t x,
                                    std::size_t end, std::uint64_t* sum) {
           std::uint64_t red = 0;
           std::uint64_t green = 0;
           std::uint64_t blue = 0;
           std::uint64_t opaque = 0;
           for (const std::uint8_t* index = indices + y * width + x; x < end;
                ++x, ++index) {
             if (*index != 0) {
               const PaletteEntry& entry = palette.entries[*index];
               red += entry.r;
               green += entry.g;
               blue += entry.b;
               ++opaque;
             }
           }
           sum[0] += red;
           sum[1] += green;
           sum[2] += blue;
           sum[3] += opaque;
         });
}

}  // namespace pal256
