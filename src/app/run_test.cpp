#include "app/run.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <limits>

namespace pal256 {
namespace {

TEST(RunTest, SeedIsTheLow32BitsOfTheClock) {
  static_assert(sizeof(std::time_t) == 8, "a 64-bit clock is assumed below");
  struct Case {
    std::time_t now;
    std::uint32_t seed;
  };
  const Case cases[] = {
      {0, 0},
      {1765432100, 1765432100u},
      {0xFFFFFFFF, 0xFFFFFFFFu},  // 2106-02-07 06:28:15 UTC
      {0x100000005, 5},           // 2^32 + 5: the count wraps in 2106
      {-1, 0xFFFFFFFFu},          // before the epoch: two's complement
      {std::numeric_limits<std::time_t>::max(), 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.now);
    EXPECT_EQ(seedFromClock(c.now), c.seed);
  }
}

}  // namespace
}  // namespace pal256
