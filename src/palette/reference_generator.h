// A second generator for the tests to check the real one against: plain and
// unoptimised, written straight from the steps of the algorithm, one draw at
// a time, with no jump-ahead and no shortcuts.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "palette/palette.h"

namespace pal256::testing {

/// The palette for `runSeed`, built step by step.
Palette referencePalette(std::uint32_t runSeed);

/// The same, and each ramp that starts before the black tail (entry 245):
/// its first entry, its base colour's entry, and the entry after it or 245.
Palette referencePalette(std::uint32_t runSeed,
                         std::vector<std::array<int, 3>>* ramps);

}  // namespace pal256::testing
