// A palette's parts in entry order, as its files and views lay them out:
// the blacks at the start (entries 0 to 10), the grey scale (11 to 22),
// each ramp of its ramps table, and the blacks at the end (245 to 255).
// Entries before the tail that no ramp holds (none, in a generated palette
// or one of kept ramps) are a part of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "palette/generator.h"
#include "palette/palette.h"

namespace pal256 {

struct PalettePart {
  enum class Kind : std::uint8_t { kBlacks, kGreys, kRamp, kNoRamp, kTail };
  Kind kind;
  int ramp;           ///< its number in the table, from 1; 0 but for kRamp
  std::size_t first;  ///< its first entry
  std::size_t end;    ///< the entry after its last
  std::size_t base;   ///< a ramp's base colour (may be past `end`), else end
};

/// The parts of a palette whose ramps are `ramps` (in entry order).
inline std::vector<PalettePart> paletteParts(const RampTable& ramps) {
  const auto entry = [](int at) { return static_cast<std::size_t>(at); };
  std::vector<PalettePart> parts = {
      {PalettePart::Kind::kBlacks, 0, 0, entry(kFirstGreyEntry),
       entry(kFirstGreyEntry)},
      {PalettePart::Kind::kGreys, 0, entry(kFirstGreyEntry),
       entry(kFirstRampEntry), entry(kFirstRampEntry)}};
  std::size_t at = entry(kFirstRampEntry);
  const auto unheld = [&](std::size_t until) {
    if (at < until) {
      parts.push_back({PalettePart::Kind::kNoRamp, 0, at, until, until});
    }
  };
  for (int i = 0; i < ramps.count; ++i) {
    const RampSpan& span = ramps.spans[static_cast<std::size_t>(i)];
    unheld(span.first);
    parts.push_back(
        {PalettePart::Kind::kRamp, i + 1, span.first, span.end, span.base});
    at = span.end;
  }
  unheld(entry(kFirstTailEntry));
  parts.push_back({PalettePart::Kind::kTail, 0, entry(kFirstTailEntry),
                   kPaletteSize, kPaletteSize});
  return parts;
}

}  // namespace pal256
