#include "app/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <limits>
#include <vector>

#include "formats/act_file.h"
#include "formats/pcx_swatch.h"
#include "test_support/sample_palettes.h"
#include "test_support/temp_dir.h"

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

// Each writer saves exactly its encoder's bytes: the ACT file the palette's
// 768, the PCX swatch its 1153, which end with the same 768.
TEST(RunTest, WritersSaveExactlyTheEncodedBytes) {
  testing::TempDir dir;
  const Palette palette = testing::generatedPalette(7);
  ASSERT_TRUE(writePcxSwatch((dir / "pal256_7.pcx").c_str(), palette).ok());
  ASSERT_TRUE(writeActFile((dir / "act256_7.act").c_str(), palette).ok());
  const std::vector<std::uint8_t> pcx = testing::readFile(dir / "pal256_7.pcx");
  const std::vector<std::uint8_t> act = testing::readFile(dir / "act256_7.act");
  const PcxSwatchBytes pcxBytes = encodePcxSwatch(palette);
  const PaletteBytes actBytes = encodeActFile(palette);
  EXPECT_EQ(pcx, std::vector<std::uint8_t>(pcxBytes.begin(), pcxBytes.end()));
  EXPECT_EQ(act, std::vector<std::uint8_t>(actBytes.begin(), actBytes.end()));
  ASSERT_EQ(act.size(), 768u);
  EXPECT_TRUE(std::equal(act.begin(), act.end(), pcx.end() - 768));
}

}  // namespace
}  // namespace pal256
