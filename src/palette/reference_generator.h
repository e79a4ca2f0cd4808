// A second generator for the tests to check the real one against: plain and
// unoptimised, written straight from the steps of the algorithm, one draw at
// a time, with no jump-ahead and no shortcuts.
#pragma once

#include <cstdint>

#include "palette/palette.h"

namespace pal256::testing {

/// The palette for `runSeed`, built step by step.
Palette referencePalette(std::uint32_t runSeed);

}  // namespace pal256::testing
