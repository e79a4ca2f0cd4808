// Builds a palette from a seed: black ends, a fixed grey scale, and colour
// ramps drawn from the seed table.
#pragma once

#include <array>
#include <cstdint>

#include "palette/palette.h"
#include "palette/random_source.h"
#include "palette/seed_table.h"

namespace pal256 {

/// The first entry of the grey scale (entries 0 to 10 are black).
inline constexpr int kFirstGreyEntry = 11;
/// How many entries the grey scale has.
inline constexpr int kGreyCount = 12;
/// The first entry of the first ramp, right after the grey scale: 23.
inline constexpr int kFirstRampEntry = kFirstGreyEntry + kGreyCount;
/// The first entry of the black tail, which runs to the last entry.
inline constexpr int kFirstTailEntry = 245;

/// One ramp as the palette shows it: entries `first` up to, not including,
/// `end` (the black tail cuts a ramp short at entry 245), lighter tints
/// first, then its base colour at `base`, then darker shades. The tail may
/// hide the base colour too: then `base` >= `end`.
struct RampSpan {
  std::uint8_t first;
  std::uint8_t base;
  std::uint8_t end;
};

/// At most this many ramps show: one entry each at the least (a
/// generated palette's ramps have 6 or more, but a palette made of kept
/// ramps, kept_ramps.h, may hold the one entry the tail left of one).
inline constexpr int kMaxShownRamps = kFirstTailEntry - kFirstRampEntry;

/// The ramps of a palette that show (those that start before the tail),
/// entry order.
struct RampTable {
  std::array<RampSpan, kMaxShownRamps> spans{};
  int count = 0;
};

/// Fills every entry of `palette`; the result depends on `runSeed` alone.
void generatePalette(Palette& palette, std::uint32_t runSeed);

/// The same, and where each ramp that shows lies, into `ramps`.
void generatePalette(Palette& palette, std::uint32_t runSeed, RampTable& ramps);

/// Fills every entry of `palette` with draws from `random`, which is left
/// advanced past the last of them.
void generatePalette(Palette& palette, RandomSource& random);

/// The number both output names carry: the first draw of a source seeded
/// with `runSeed`, 0 to 32767.
int runNumber(std::uint32_t runSeed);

// The steps of generation, exposed so that each rare path can be driven
// directly with a chosen table and source.

/// How many times each family has been picked, indexed by family id.
using FamilyPicks = std::array<std::int16_t, kFamilyCount>;

/// What choosing base colours keeps through one generation.
struct SeedChoice {
  SeedTable table;
  FamilyPicks familyPicks{};
  /// Set once no seed can be taken but on a forced draw. It stays true: seeds
  /// only get used and family counters only grow.
  bool exhausted = false;
};

/// Picks and prepares the base colour of a ramp starting at entry `cursor`,
/// taking draws from `random` and marking the seeds it takes as used, until
/// a colour with R + G + B > 256 comes out. `seeds.table.count` must be > 0.
PaletteEntry chooseBaseColour(SeedChoice& seeds, RandomSource& random,
                              int cursor);

/// The shape of the ramp grown from one base colour.
struct RampShape {
  int length;         ///< Shade entries, base colour first: 4 to 11.
  int highlights;     ///< Tint entries above the base colour: 2 to 5.
  float shadeFactor;  ///< Each shade step scales the channels by this.
};

/// The ramp shape for a base colour with R + G + B > 256.
RampShape rampShape(const PaletteEntry& base);

/// One shade step of a channel before its jitter: the channel times the
/// single-precision factor, with the product formed in double precision and
/// truncated.
int shadeChannel(int channel, float shadeFactor);

/// Writes the ramp for `base` from entry `cursor` on, dropping entries past
/// 255 while still taking their draws. Returns the entry after the ramp.
int buildRamp(Palette& palette, int cursor, const PaletteEntry& base,
              RandomSource& random);

}  // namespace pal256
