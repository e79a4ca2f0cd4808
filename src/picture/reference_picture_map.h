// The three ways of mapping a picture, read from the words of
// picture_map.h alone and written the plainest way, for the tests to hold
// the quick mapper to: a whole picture at once, every entry looked at for
// every pixel.
#pragma once

#include <cstdint>
#include <vector>

#include "palette/palette.h"
#include "picture/picture_map.h"

namespace pal256::testing {

/// The entry of `palette` nearest to (r, g, b).
std::uint8_t referenceNearest(const Palette& palette, int r, int g, int b);

/// The indices of a `width` x `height` RGBA picture in `palette` by
/// `method`.
std::vector<std::uint8_t> referenceMap(const Palette& palette, MapMethod method,
                                       const std::uint8_t* rgba, int width,
                                       int height);

}  // namespace pal256::testing
