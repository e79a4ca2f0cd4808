// A picture shown smaller than it is: `n` times narrower and shorter, each
// pixel of the small copy standing for a square of n x n pixels of the
// picture (fewer at its right and bottom edges, where the square is cut).
//
// A small pixel's alpha is the square's mean alpha, and each of its
// colour channels the mean of the square's, weighed by their alpha:
// round(sum of c * a / sum of a), round(sum of a / pixels in the square),
// each rounded half up. A square with no alpha at all is (0, 0, 0, 0).
#pragma once

#include <cstdint>
#include <vector>

#include "palette/palette.h"

namespace pal256 {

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
