// A palette's ramps as the page passes them between its two modules and
// reads them: their count, then each ramp's first entry, base colour's
// entry and the entry after it (245 for one the black tail cuts short), a
// byte each.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "palette/generator.h"

namespace pal256 {

using RampBytes = std::array<std::uint8_t, 1 + 3 * kMaxShownRamps>;

/// Lays `ramps` out into `bytes`.
inline void putRampBytes(const RampTable& ramps, RampBytes& bytes) {
  bytes[0] = static_cast<std::uint8_t>(ramps.count);
  for (int i = 0; i < ramps.count; ++i) {
    const RampSpan& span = ramps.spans[static_cast<std::size_t>(i)];
    const auto at = static_cast<std::size_t>(1 + 3 * i);
    bytes[at] = span.first;
    bytes[at + 1] = span.base;
    bytes[at + 2] = span.end;
  }
}

/// The ramps laid out in `bytes` (at most kMaxShownRamps of them).
inline RampTable rampTableOf(const RampBytes& bytes) {
  RampTable ramps;
  ramps.count = std::min<int>(bytes[0], kMaxShownRamps);
  for (int i = 0; i < ramps.count; ++i) {
    const auto at = static_cast<std::size_t>(1 + 3 * i);
    ramps.spans[static_cast<std::size_t>(i)] = {bytes[at], bytes[at + 1],
                                                bytes[at + 2]};
  }
  return ramps;
}

}  // namespace pal256
