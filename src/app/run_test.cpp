#include "app/run.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <limits>

namespace pal256 {
namespace {

// The build makes time_t 64 bits wide everywhere (with _TIME_BITS=64 on
// 32-bit glibc), so the clock can be read past 2038.
static_assert(sizeof(std::time_t) >= 8, "time_t must hold seconds past 2038");

TEST(RunTest, SeedIsTheLow32BitsOfTheClock) {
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
    EXPECT_EQ(seedFromClock(static_cast<std::time_t>(c.now)), c.seed);
  }
}

}  // namespace
}  // namespace pal256
