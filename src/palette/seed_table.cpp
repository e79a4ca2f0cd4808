#include "palette/seed_table.h"

#include <cstdint>
#include <iterator>

namespace pal256 {
namespace {

struct BuiltinSeed {
  std::uint8_t r;
  std::uint8_t g;
  std::uint8_t b;
  std::uint8_t familyId;  // narrower than the counters, so always in range
};
static_assert(kFamilyCount > UINT8_MAX, "every family id fits the counters");

// The seed colours, grouped into families mostly by hue (family 0 holds the
// reds). The generator compares family ids only for equality. The list was
// assembled in three groups, slots 0-35, 36-41 and 42-49, and its order
// must never change: a draw picks a seed by slot number.
constexpr BuiltinSeed kBuiltinSeeds[] = {
    // Slots 0-35.
    {255, 191, 0, 5},
    {131, 0, 91, 7},
    {0, 231, 0, 2},
    {127, 255, 0, 2},
    {187, 243, 0, 1},
    {255, 0, 219, 8},
    {171, 0, 43, 0},
    {175, 119, 67, 4},
    {75, 155, 75, 6},
    {67, 139, 183, 1},
    {59, 107, 203, 1},
    {71, 71, 147, 7},
    {139, 55, 143, 8},
    {207, 143, 211, 8},
    {251, 103, 0, 5},
    {239, 227, 0, 3},
    {87, 147, 67, 2},
    {163, 211, 55, 2},
    {39, 183, 35, 2},
    {0, 179, 179, 6},
    {211, 131, 83, 4},
    {243, 173, 51, 5},
    {253, 35, 35, 0},
    {234, 0, 51, 0},
    {255, 0, 250, 3},
    {208, 189, 153, 4},
    {206, 170, 110, 4},
    {60, 93, 164, 1},
    {71, 197, 241, 1},
    {162, 212, 63, 2},
    {0, 183, 79, 2},
    {234, 0, 141, 8},
    {239, 117, 127, 8},
    {84, 46, 145, 7},
    {0, 183, 154, 6},
    {243, 161, 45, 5},
    // Slots 36-41.
    {150, 82, 107, 8},
    {235, 173, 96, 5},
    {139, 171, 141, 9},
    {138, 114, 95, 9},
    {191, 96, 75, 9},
    {63, 87, 101, 1},
    // Slots 42-49.
    {0, 0, 252, 1},
    {64, 40, 196, 1},
    {148, 0, 140, 7},
    {252, 88, 156, 8},
    {172, 128, 0, 3},
    {188, 248, 24, 2},
    {0, 136, 148, 6},
    {252, 160, 72, 5},
};
static_assert(std::size(kBuiltinSeeds) == 50,
              "the built-in table has 50 seeds");

}  // namespace

bool addSeed(SeedTable& table, std::uint8_t r, std::uint8_t g, std::uint8_t b,
             std::int16_t familyId) {
  if (table.count >= kSeedTableCapacity || familyId < 0 ||
      familyId >= kFamilyCount) {
    return false;
  }
  SeedColour& slot = table.slots[static_cast<std::size_t>(table.count)];
  slot.r = r;
  slot.g = g;
  slot.b = b;
  slot.used = 0;
  slot.familyId = familyId;
  ++table.count;
  return true;
}

void addBuiltinSeeds(SeedTable& table) {
  for (const BuiltinSeed& seed : kBuiltinSeeds) {
    addSeed(table, seed.r, seed.g, seed.b, seed.familyId);
  }
}

SeedTable builtinSeedTable() {
  SeedTable table;
  addBuiltinSeeds(table);
  return table;
}

}  // namespace pal256
