// A palette made of ramps kept from the palettes of any seconds and the
// ramps of the second shown, so that a person can keep the ramps they like
// while the rest changes:
// - entries 0 to 22 as in every palette (the blacks, the grey scale);
// - from entry 23 on, each kept ramp whole, in the order kept: all its
//   entries as its own palette stores them (of a palette's last ramp, the
//   part before entry 245);
// - then the ramps of the second shown, in their order, skipping any that
//   is itself kept, each whole while it fits; the first that does not fit
//   is cut at entry 244, as the generator cuts its last ramp;
// - entries 245 to 255 black.
// Its ramps are its own: the kept ones, then the second's, where they now
// stand.
#pragma once

#include <cstdint>
#include <vector>

#include "palette/generator.h"
#include "palette/palette.h"

namespace pal256 {

/// A ramp kept: the second whose palette has it, and its number there,
/// from 1 (the first ramp, at entry 23).
struct KeptRamp {
  std::uint32_t second;
  int number;
};

enum class MadeResult : std::uint8_t {
  kMade,
  kNoSuchRamp,  ///< a kept ramp's number is not one of its palette's ramps
  kNoRoom,      ///< the kept ramps leave no entry for the second shown
};

/// Makes the palette of `kept` ramps and the ramps of `second` into
/// `palette`, and its ramps into `ramps`.
MadeResult makePalette(const std::vector<KeptRamp>& kept, std::uint32_t second,
                       Palette& palette, RampTable& ramps);

}  // namespace pal256
