// A picture shown smaller than it is: `n` times narrower and shorter, each
// pixel of the small copy standing for a square of n x n pixels of the
// picture (fewer at its right and bottom edges, where the square is cut).
//
// A small pixel's alpha is the square's mean alpha, and each of its
// colour channels the mean of the square's, weighed by their alpha:
// round(sum of c * a / sum of a), round(sum of a / pixels in the square),
// each rounded half up. A square with no alpha at all is (0, 0, 0, 0).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "palette/palette.h"

namespace pal256 {

/// floor(x / d), exactly, for x <= 256 * d: by one multiply where d is at
/// most 4096 (m = ceil(2^32 / d): x * m / 2^32 exceeds x / d by less than
/// x / 2^32 <= 256 * d / 2^32 <= 1 / d, so it never reaches the next whole
/// number), else by dividing. Dividing took most of the small copy's time.
class SmallDivider {
 public:
  /// Ready for divisors up to `largest` (any larger are divided).
  explicit SmallDivider(std::uint64_t largest);

  [[nodiscard]] std::uint64_t operator()(std::uint64_t x,
                                         std::uint64_t d) const {
    return d < magic_.size() ? (x * magic_[static_cast<std::size_t>(d)]) >> 32U
                             : x / d;
  }

 private:
  std::vector<std::uint64_t> magic_;  // ceil(2^32 / d) at d
};

/// The small copy of `rows` rows of `width` RGBA pixels (4 bytes each, row
/// by row), `n` >= 1 times smaller: ceil(width / n) x ceil(rows / n)
/// pixels in `out` (RGBA), resized to fit.
void shrinkPicture(const std::uint8_t* rgba, std::uint32_t width,
                   std::uint32_t rows, std::uint32_t n,
                   std::vector<std::uint8_t>& out);

/// The same of `rows` rows of a picture in `palette` (`width` indices a
/// row), each pixel the colour of its entry, opaque, but entry 0's clear:
/// what shrinkPicture makes of those pixels, without making them first.
void shrinkIndexed(const std::uint8_t* indices, const Palette& palette,
                   std::uint32_t width, std::uint32_t rows, std::uint32_t n,
                   std::vector<std::uint8_t>& out);

}  // namespace pal256
