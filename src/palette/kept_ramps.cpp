#include "palette/kept_ramps.h"

#include <algorithm>

namespace pal256 {
namespace {

// Puts `length` entries of `from`, from `span`'s first, at `cursor` of
// `to`, and notes the ramp there.
void place(const Palette& from, const RampSpan& span, int length, int cursor,
           Palette& to, RampTable& ramps) {
  std::copy_n(from.entries.begin() + span.first, length,
              to.entries.begin() + cursor);
  ramps.spans[static_cast<std::size_t>(ramps.count++)] = {
      static_cast<std::uint8_t>(cursor),
      static_cast<std::uint8_t>(
          std::min(cursor + (span.base - span.first), 255)),
      static_cast<std::uint8_t>(cursor + length)};
}

}  // namespace

MadeResult makePalette(const std::vector<KeptRamp>& kept, std::uint32_t second,
                       Palette& palette, RampTable& ramps) {
  RampTable shown;
  Palette own;
  generatePalette(own, second, shown);
  palette = own;  // the blacks and greys at either end are every palette's
  ramps.count = 0;
  int cursor = kFirstRampEntry;
  for (const KeptRamp& k : kept) {
    Palette theirs;
    RampTable table;
    generatePalette(theirs, k.second, table);
    if (k.number < 1 || k.number > table.count) {
      return MadeResult::kNoSuchRamp;
    }
    const RampSpan& span = table.spans[static_cast<std::size_t>(k.number - 1)];
    const int length = span.end - span.first;
    if (cursor + length >= kFirstTailEntry) {
      return MadeResult::kNoRoom;
    }
    place(theirs, span, length, cursor, palette, ramps);
    cursor += length;
  }
  for (int i = 0; i < shown.count && cursor < kFirstTailEntry; ++i) {
    const bool isKept =
        std::any_of(kept.begin(), kept.end(), [&](const KeptRamp& k) {
          return k.second == second && k.number == i + 1;
        });
    if (isKept) {
      continue;
    }
    const RampSpan& span = shown.spans[static_cast<std::size_t>(i)];
    const int length =
        std::min(span.end - span.first, kFirstTailEntry - cursor);
    place(own, span, length, cursor, palette, ramps);
    cursor += length;
  }
  // Only where every ramp shown was itself kept can entries be left over.
  std::fill(palette.entries.begin() + cursor,
            palette.entries.begin() + kFirstTailEntry, PaletteEntry{});
  return MadeResult::kMade;
}

}  // namespace pal256
