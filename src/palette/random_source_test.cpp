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

TEST(RandomSourceTest, ReseedingRestartsTheSequence) {
  RandomSource random(1);
  random.draw();
  random.draw();
  random.seed(1);
  EXPECT_EQ(random.draw(), 41);
}

TEST(RandomSourceTest, DrawsStayWithinRange) {
  RandomSource random(12345);
  for (int i = 0; i < 100000; ++i) {
    const int value = random.draw();
    ASSERT_GE(value, 0);
    ASSERT_LE(value, RandomSource::kMaxDraw);
  }
}

}  // namespace
}  // namespace pal256
