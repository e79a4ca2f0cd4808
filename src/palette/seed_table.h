// The table of seed colours that ramps are built from.
#pragma once

#include <array>
#include <cstdint>

namespace pal256 {

/// Most seeds a table holds.
inline constexpr std::int32_t kSeedTableCapacity = 2048;
/// Family ids run from 0 to kFamilyCount - 1.
inline constexpr int kFamilyCount = 512;

/// One seed colour. `used` becomes 1 once the generator has taken the seed.
struct SeedColour {
  std::uint8_t r;
  std::uint8_t g;
  std::uint8_t b;
  std::uint8_t used;
  std::int16_t familyId;
};

/// A fixed-capacity list of seeds. Only the first `count` slots hold seeds
/// and only they are ever read; the others are left uninitialised, so that
/// a new table costs nothing to create however large its capacity.
struct SeedTable {
  std::array<SeedColour, kSeedTableCapacity> slots;
  std::int32_t count = 0;
};

/// Appends a seed with the given colour and family, not yet used (every
/// field of its slot is written). Returns
/// false and leaves the table unchanged when it is full or when `familyId`
/// is outside 0..kFamilyCount-1.
bool addSeed(SeedTable& table, std::uint8_t r, std::uint8_t g, std::uint8_t b,
             std::int16_t familyId);

/// Appends the 50 built-in seeds to `table` in their fixed order; a draw
/// selects a seed by its slot number, so the order is part of the output.
void addBuiltinSeeds(SeedTable& table);

/// Returns a table holding the 50 built-in seeds (addBuiltinSeeds).
SeedTable builtinSeedTable();

}  // namespace pal256
