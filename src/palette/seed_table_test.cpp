/*
 * Checks the seed table from two sides: the contents and slot order of the built-in seeds, and how
 * `addSeed` behaves at its limits. The built-in checks matter because a changed slot or family id
 * would change the palettes generated from it. The limit checks start from an empty table and look
 * at `count` after accepted and refused seeds.
 */
#include "palette/seed_table.h"

#include <gtest/gtest.h>

#include <map>

namespace pal256 {
namespace {

TEST(SeedTableTest, BuiltinTableHoldsFiftyUnusedSeedsInFamilies) {
  const SeedTable table = builtinSeedTable();
  ASSERT_EQ(table.count, 50);

  std::map<int, int> perFamily;
  for (int i = 0; i < table.count; ++i) {
    EXPECT_EQ(table.slots[static_cast<std::size_t>(i)].used, 0) << "slot " << i;
    ++perFamily[table.slots[static_cast<std::size_t>(i)].familyId];
  }
  const std::map<int, int> expected = {{0, 3}, {1, 8}, {2, 8}, {3, 3}, {4, 4},
                                       {5, 6}, {6, 4}, {7, 4}, {8, 7}, {9, 3}};
  // The expected counts add up to 50, and comparing whole maps also catches a family id outside 0
  // to 9.
  EXPECT_EQ(perFamily, expected);
}

TEST(SeedTableTest, BuiltinSlotsKeepTheirOrder) {
  // A draw selects by slot, so the order (and R, G, B within a slot) is
  // part of the output. One slot from each group, the first and the last.
  struct Row {
    int slot;
    int r, g, b, family;
  };
  const Row rows[] = {
      {0, 255, 191, 0, 5},   {6, 171, 0, 43, 0},     {35, 243, 161, 45, 5},
      {36, 150, 82, 107, 8}, {38, 139, 171, 141, 9}, {41, 63, 87, 101, 1},
      {42, 0, 0, 252, 1},    {49, 252, 160, 72, 5},
  };
  const SeedTable table = builtinSeedTable();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.slot);
    const SeedColour& seed = table.slots[static_cast<std::size_t>(row.slot)];
    EXPECT_EQ(seed.r, row.r);
    EXPECT_EQ(seed.g, row.g);
    EXPECT_EQ(seed.b, row.b);
    EXPECT_EQ(seed.familyId, row.family);
  }
}

TEST(SeedTableTest, AddSeedFillsTheNextSlot) {
  SeedTable table;
  // 511 is kFamilyCount - 1, the highest id accepted, and the 0 below is the lowest.
  ASSERT_TRUE(addSeed(table, 10, 20, 30, 511));
  ASSERT_TRUE(addSeed(table, 40, 50, 60, 0));
  EXPECT_EQ(table.count, 2);
  const SeedColour& second = table.slots[1];
  EXPECT_EQ(second.r, 40);
  EXPECT_EQ(second.g, 50);
  EXPECT_EQ(second.b, 60);
  EXPECT_EQ(second.used, 0);
  EXPECT_EQ(table.slots[0].familyId, 511);
}

TEST(SeedTableTest, FullTableIgnoresFurtherSeeds) {
  SeedTable table;
  for (int i = 0; i < kSeedTableCapacity; ++i) {
    ASSERT_TRUE(addSeed(table, 1, 2, 3, 4));
  }
  const SeedTable before = table;
  // The refused seed's 9 differs from the 1 already in the last slot, so overwriting that slot
  // would show.
  EXPECT_FALSE(addSeed(table, 9, 9, 9, 9));
  EXPECT_EQ(table.count, kSeedTableCapacity);
  EXPECT_EQ(table.slots.back().r, before.slots.back().r);
}

TEST(SeedTableTest, FamilyOutsideTheCountersIsRefused) {
  SeedTable table;
  EXPECT_FALSE(addSeed(table, 1, 2, 3, -1));
  EXPECT_FALSE(addSeed(table, 1, 2, 3, kFamilyCount));
  EXPECT_EQ(table.count, 0);
}

}  // namespace
}  // namespace pal256
