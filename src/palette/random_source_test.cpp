/*
 * Pins the random source's output to known values, then uses plain draw calls as the measure for
 * its two shortcuts, drawPair and discard.
 */
#include "palette/random_source.h"

#include <gtest/gtest.h>

#include <vector>

namespace pal256 {
namespace {

TEST(RandomSourceTest, MatchesKnownSequences) {
  struct Case {
    std::uint32_t seed;
    std::vector<int> draws;
  };
  // Seed 1 steps to 214013 + 2531011 = 2745024, whose bits from 16 up are 41.
  const Case cases[] = {
      {1, {41, 18467, 6334}},
      {0, {38}},
      // The state wraps modulo 2^32: -214013 + 2531011 = 2316998 = 35 * 65536 +
      // 23238.
      {0xFFFFFFFFu, {35}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    RandomSource random(c.seed);
    for (int expected : c.draws) {
      EXPECT_EQ(random.draw(), expected);
    }
  }
}

TEST(RandomSourceTest, PairsAreTwoDrawsInOrder) {
  for (std::uint32_t seed : {0u, 1u, 0x7FFFFFFFu, 0xFFFFFFFFu, 1765432100u}) {
    SCOPED_TRACE(seed);
    RandomSource single(seed);
    RandomSource paired(seed);
    for (int i = 0; i < 1000; ++i) {
      const RandomSource::Pair pair = paired.drawPair();
      ASSERT_EQ(pair.first, single.draw());
      ASSERT_EQ(pair.second, single.draw());
    }
    // Equal states mean that later draws agree too, not just those compared.
    EXPECT_EQ(paired.state(), single.state());
  }
}

TEST(RandomSourceTest, DiscardSkipsExactlyThatManyDraws) {
  // discard works through the count's bits: 0 skips its loop, 15 sets four bits in a row, and
  // 65537 sets two far apart.
  for (std::uint32_t count : {0u, 1u, 2u, 3u, 15u, 16u, 1000u, 65537u}) {
    SCOPED_TRACE(count);
    RandomSource stepped(1765432100u);
    RandomSource skipped(1765432100u);
    for (std::uint32_t i = 0; i < count; ++i) {
      stepped.draw();
    }
    skipped.discard(count);
    EXPECT_EQ(skipped.state(), stepped.state());
  }
}

}  // namespace
}  // namespace pal256
