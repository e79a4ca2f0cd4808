#include "app/run.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <limits>

namespace pal256 {
namespace {

TEST(RunTest, SeedIsTheLow32BitsOfTheClock) {
  // Rows past what a 32-bit time_t holds are left out where it is 32 bits.
  struct Case {
    std::int64_t now;
    std::uint32_t seed;
  };
  const Case cases[] = {
      {0, 0},
      {1765432100, 1765432100u},
      {0x7FFFFFFF, 0x7FFFFFFFu},  // 2038-01-19 03:14:07 UTC
      {0x80000000, 0x80000000u},  // a second later
      {0xFFFFFFFF, 0xFFFFFFFFu},  // 2106-02-07 06:28:15 UTC
      {0x100000005, 5},           // 2^32 + 5: the count wraps in 2106
      {-1, 0xFFFFFFFFu},          // before the epoch: two's complement
      {std::numeric_limits<std::int64_t>::max(), 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.now);
    if (c.now > std::numeric_limits<std::time_t>::max()) {
      continue;
    }
    EXPECT_EQ(seedFromClock(static_cast<std::time_t>(c.now)), c.seed);
  }
}

}  // namespace
}  // namespace pal256
