#include "palette/generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <set>
#include <utility>
#include <vector>

#include "palette/reference_generator.h"

namespace pal256 {
namespace {

PaletteEntry rgb(int r, int g, int b) {
  return {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
          static_cast<std::uint8_t>(b)};
}

Palette generated(std::uint32_t seed) {
  Palette palette;
  generatePalette(palette, seed);
  return palette;
}

// Takes `count` draws, for following another source's position.
void skip(RandomSource& random, int count) {
  for (int i = 0; i < count; ++i) {
    random.draw();
  }
}

// Both sources have taken the same number of draws since the same seed.
void expectInStep(const RandomSource& actual, const RandomSource& expected) {
  EXPECT_EQ(actual.state(), expected.state());
}

// The next three jitter draws, red first.
std::array<int, 3> jitterDraws(RandomSource& probe) {
  std::array<int, 3> jitter{};
  std::generate(jitter.begin(), jitter.end(),
                [&probe] { return probe.draw() % 16; });
  return jitter;
}

// Follows a choice that runs to its 16th draw: 16 slot draws, a random
// colour and its jitter. Returns that colour, unbrightened.
PaletteEntry forcedColour(RandomSource& probe) {
  skip(probe, 16);
  std::array<int, 3> colour{};
  std::generate(colour.begin(), colour.end(),
                [&probe] { return probe.draw() % 256; });
  const std::array<int, 3> jitter = jitterDraws(probe);
  return rgb((colour[0] + jitter[0]) % 256, (colour[1] + jitter[1]) % 256,
             (colour[2] + jitter[2]) % 256);
}

// A choice with a source seeded with `seed` runs to its forced draw and
// takes the random colour, accepted at once.
void expectForcedChoice(SeedChoice& seeds, std::uint32_t seed) {
  RandomSource random(seed);
  RandomSource expected(seed);
  const PaletteEntry colour = forcedColour(expected);
  ASSERT_GT(colour.r + colour.g + colour.b, 256) << "pick another seed";
  EXPECT_EQ(chooseBaseColour(seeds, random, 23), colour);
  expectInStep(random, expected);
}

// A colour whose channels add up to `sum` (at most 765).
PaletteEntry withSum(int sum) {
  const int r = std::min(sum, 255);
  const int g = std::min(sum - r, 255);
  return rgb(r, g, sum - r - g);
}

SeedTable tableOf(const std::vector<PaletteEntry>& colours,
                  std::int16_t family = 0) {
  SeedTable table;
  for (const PaletteEntry& c : colours) {
    addSeed(table, c.r, c.g, c.b, family);
  }
  return table;
}

TEST(GeneratorTest, RunNumberIsTheFirstDraw) {
  EXPECT_EQ(runNumber(0), 38);
  EXPECT_EQ(runNumber(1), 41);
}

TEST(GeneratorTest, SeedZeroGivesTheKnownFirstRamp) {
  const Palette palette = generated(0);
  const PaletteEntry expected[] = {rgb(245, 255, 241), rgb(213, 242, 212),
                                   rgb(180, 209, 180), rgb(146, 177, 146),
                                   rgb(110, 145, 105), rgb(86, 115, 82),
                                   rgb(66, 85, 60),    rgb(53, 70, 52),
                                   rgb(42, 52, 45),    rgb(30, 44, 40)};
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(palette.entries[23 + i], expected[i]) << "entry " << 23 + i;
  }

  // The same ramp built step by step: slot 38 jittered to (146, 177, 146),
  // three tints and seven shades, so the next ramp starts at entry 33.
  SeedChoice seeds{builtinSeedTable()};
  RandomSource random(0);
  const PaletteEntry base = chooseBaseColour(seeds, random, 23);
  EXPECT_EQ(base, rgb(146, 177, 146));
  EXPECT_EQ(seeds.table.slots[38].used, 1);
  EXPECT_EQ(seeds.familyPicks[9], 1);
  Palette scratch;
  EXPECT_EQ(buildRamp(scratch, 23, base, random), 33);
}

std::uint64_t fnv1a(const PaletteBytes& bytes) {
  return std::accumulate(bytes.begin(), bytes.end(),
                         std::uint64_t{0xcbf29ce484222325u},
                         [](std::uint64_t hash, std::uint8_t byte) {
                           return (hash ^ byte) * 0x100000001b3u;
                         });
}

TEST(GeneratorTest, WholePalettesMatchTheReferenceGenerator) {
  // Every seed below 4096, and seeds spread over the whole 32-bit range.
  std::vector<std::uint32_t> seeds;
  for (std::uint32_t seed = 0; seed < 4096; ++seed) {
    seeds.push_back(seed);
  }
  for (std::uint64_t seed = 4096; seed <= 0xFFFFFFFFu; seed += 1048573) {
    seeds.push_back(static_cast<std::uint32_t>(seed));
  }
  seeds.push_back(0xFFFFFFFFu);
  int mismatches = 0;
  for (const std::uint32_t seed : seeds) {
    if (paletteBytes(generated(seed)) !=
        paletteBytes(testing::referencePalette(seed))) {
      ADD_FAILURE() << "seed " << seed;
      if (++mismatches == 10) {
        break;
      }
    }
  }
}

// Where each ramp that shows lies, as the generator notes it, against the
// reference's own steps, over many seeds; asking for the ramps changes no
// entry; and the ramps tile the entries from 23 to 244 with no gap.
TEST(GeneratorTest, RampTableMatchesTheReferenceGenerator) {
  int mismatches = 0;
  for (std::uint64_t seed = 0; seed <= 0xFFFFFFFFu; seed += 2097143) {
    const auto runSeed = static_cast<std::uint32_t>(seed);
    Palette palette;
    RampTable ramps;
    generatePalette(palette, runSeed, ramps);
    std::vector<std::array<int, 3>> expected;
    (void)testing::referencePalette(runSeed, &expected);
    std::vector<std::array<int, 3>> got;
    for (int i = 0; i < ramps.count; ++i) {
      const RampSpan& span = ramps.spans[static_cast<std::size_t>(i)];
      got.push_back({span.first, span.base, span.end});
    }
    const bool same = got == expected &&
                      paletteBytes(palette) == paletteBytes(generated(runSeed));
    int next = kFirstRampEntry;
    for (const auto& [first, base, end] : got) {
      EXPECT_EQ(first, next) << "seed " << seed;
      EXPECT_GT(base, first) << "seed " << seed;  // at least two tints
      next = end;
    }
    EXPECT_EQ(next, kFirstTailEntry) << "seed " << seed;
    if (!same) {
      ADD_FAILURE() << "seed " << seed;
      if (++mismatches == 10) {
        break;
      }
    }
  }
}

TEST(GeneratorTest, WholePalettesKeepTheirBytes) {
  // FNV-1a hashes of the 768 palette bytes, as the reference generator makes
  // them. Any change to the output bytes shows here, even one made to both
  // generators.
  struct Case {
    std::uint32_t seed;
    std::uint64_t hash;
  };
  const Case cases[] = {
      {0, 0xe4b0f187aedfdcecu},
      {1, 0x3ff88e85534f1be3u},
      {2, 0xe5fb77e3e39cbb11u},
      {675, 0x69888e279a04d05du},  // 27 forced choices, the most below 2000
      {1765432100u, 0x49ba1183c17f9fbfu},
      {1765432101u, 0x0f03f6b542d9fcf7u},
      {0xFFFFFFFFu, 0xe17087da2db69240u},
      // Bit 31 of the state never reaches a draw.
      {0x80000000u, 0xe4b0f187aedfdcecu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    EXPECT_EQ(fnv1a(paletteBytes(testing::referencePalette(c.seed))), c.hash);
    EXPECT_EQ(fnv1a(paletteBytes(generated(c.seed))), c.hash);
  }
}

TEST(GeneratorTest, FixedEntriesHoldForEverySeed) {
  const int greys[] = {0, 235, 214, 193, 172, 151, 130, 109, 88, 67, 46, 25};
  std::vector<std::uint32_t> seeds = {0,           1,           0x7FFFFFFFu,
                                      0x80000000u, 0xFFFFFFFFu, 1765000000u};
  for (std::uint32_t s = 0; s < 3000; ++s) {
    seeds.push_back(s * 1431655u + 7u);
  }

  for (std::uint32_t seed : seeds) {
    SCOPED_TRACE(seed);
    const Palette palette = generated(seed);
    for (int i = 0; i < 11; ++i) {
      ASSERT_EQ(palette.entries[static_cast<std::size_t>(i)], PaletteEntry{});
      ASSERT_EQ(palette.entries[static_cast<std::size_t>(245 + i)],
                PaletteEntry{});
    }
    for (int i = 0; i < 12; ++i) {
      ASSERT_EQ(palette.entries[static_cast<std::size_t>(11 + i)],
                rgb(greys[i], greys[i], greys[i]));
    }
  }
}

TEST(GeneratorTest, RampShapeFollowsTheBaseColourSum) {
  struct Case {
    PaletteEntry base;
    int length;
    int highlights;
    float factor;
  };
  const Case cases[] = {
      {rgb(255, 2, 0), 4, 2,
       0.6825000047683716f},  // sum 257, the least accepted
      {rgb(100, 100, 183), 5, 2, 0.72799998521804810f},  // sum 383
      {rgb(200, 200, 104), 7, 3, 0.77999997138977051f},  // sum 504
      {rgb(255, 255, 194), 11, 5, 0.8272727131843567f},  // sum 704
      {rgb(255, 255, 255), 11, 5, 0.8272727131843567f},  // sum 765
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base.r + c.base.g + c.base.b);
    const RampShape shape = rampShape(c.base);
    EXPECT_EQ(shape.length, c.length);
    EXPECT_EQ(shape.highlights, c.highlights);
    EXPECT_EQ(shape.shadeFactor, c.factor);
  }
}

// `value` rounded to its own type. Where the CPU computes in wider registers
// (x87 on i386 keeps 80 bits), only a store to memory rounds it.
template <typename T>
T rounded(T value) {
  const volatile T kept = value;
  return kept;
}

TEST(GeneratorTest, ShadeFactorIsSinglePrecisionAndTheProductDouble) {
  // A factor kept in double precision would give one more at exactly these
  // (length, channel) pairs ...
  const std::set<std::pair<int, int>> besideDoubleFactor = {
      {5, 125}, {5, 250}, {6, 120}, {6, 240},  {7, 50},  {7, 100},
      {7, 150}, {7, 200}, {7, 250}, {11, 110}, {11, 220}};
  // ... and a product formed in single precision at these.
  const std::set<std::pair<int, int>> besideSingleProduct = {
      {5, 125}, {5, 250}, {6, 120}, {6, 240},  {7, 50},
      {7, 100}, {7, 200}, {7, 250}, {11, 110}, {11, 220}};

  std::set<std::pair<int, int>> foundDouble;
  std::set<std::pair<int, int>> foundSingle;
  for (int length = 4; length <= 11; ++length) {
    const RampShape shape = rampShape(withSum(length * 64));
    ASSERT_EQ(shape.length, length);
    const double doubleFactor = rounded((1.0 - 1.0 / length) * 0.91);
    for (int channel = 0; channel <= 255; ++channel) {
      const int shaded = shadeChannel(channel, shape.shadeFactor);
      if (shaded != static_cast<int>(rounded(channel * doubleFactor))) {
        foundDouble.insert({length, channel});
      }
      if (shaded != static_cast<int>(rounded(static_cast<float>(channel) *
                                             shape.shadeFactor))) {
        foundSingle.insert({length, channel});
      }
    }
  }
  EXPECT_EQ(foundDouble, besideDoubleFactor);
  EXPECT_EQ(foundSingle, besideSingleProduct);
  EXPECT_EQ(shadeChannel(100, rampShape(withSum(7 * 64)).shadeFactor), 77);
}

TEST(GeneratorTest, BrighteningStartsAfterEntry128AndWraps) {
  // A one-seed table, coloured so that after its jitter it reads
  // (143, 200, 100).
  RandomSource probe(4242);
  skip(probe, 1);  // the slot draw
  const auto [jr, jg, jb] = jitterDraws(probe);
  const PaletteEntry seed = rgb(143 - jr, 200 - jg, 100 - jb);

  struct Case {
    int cursor;
    PaletteEntry expected;
  };
  const Case cases[] = {
      {128, rgb(143, 200, 100)},
      {129, rgb(1, 104, 180)},  // trunc(x * 1.8) mod 256
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cursor);
    SeedChoice seeds{tableOf({seed})};
    RandomSource random(4242);
    EXPECT_EQ(chooseBaseColour(seeds, random, c.cursor), c.expected);
    RandomSource expected(4242);
    skip(expected, 4);
    expectInStep(random, expected);
  }
}

TEST(GeneratorTest, JitterWrapsInsteadOfLimiting) {
  // Find a source whose red jitter is 10, then give the seed a red of 250.
  std::uint32_t seed = 0;
  for (;; ++seed) {
    RandomSource probe(seed);
    skip(probe, 1);
    if (probe.draw() % 16 == 10) {
      break;
    }
  }
  SeedChoice seeds{tableOf({rgb(250, 200, 200)})};
  RandomSource random(seed);
  EXPECT_EQ(chooseBaseColour(seeds, random, 23).r, 4);
}

TEST(GeneratorTest, RejectedColourIsSpentAndTheSixteenthDrawIsForced) {
  // The only seed jitters to a sum of exactly 256 and is rejected. Every
  // later draw lands on that used slot, so the 16th takes it anyway, marks
  // it again and draws a random colour.
  const std::uint32_t seedValue = 77;
  RandomSource probe(seedValue);
  skip(probe, 1);
  const auto [jr, jg, jb] = jitterDraws(probe);
  SeedChoice seeds{tableOf({rgb(100 - jr, 100 - jg, 56 - jb)}, 3)};
  RandomSource random(seedValue);

  const PaletteEntry expected = forcedColour(probe);
  ASSERT_GT(expected.r + expected.g + expected.b, 256) << "pick another seed";

  EXPECT_EQ(chooseBaseColour(seeds, random, 23), expected);
  EXPECT_EQ(seeds.table.slots[0].used, 1);
  EXPECT_EQ(seeds.familyPicks[3], 2);  // the rejected pick and the forced one
  expectInStep(random, probe);
}

TEST(GeneratorTest, SumOf257IsAccepted) {
  RandomSource probe(5);
  skip(probe, 1);
  const auto [jr, jg, jb] = jitterDraws(probe);
  SeedChoice seeds{tableOf({rgb(100 - jr, 100 - jg, 57 - jb)})};
  RandomSource random(5);
  EXPECT_EQ(chooseBaseColour(seeds, random, 23), rgb(100, 100, 57));
  expectInStep(random, probe);
}

TEST(GeneratorTest, SixteenthDrawIsForcedWhileAFreeSlotRemains) {
  // Every slot is used but one that the first 16 draws miss: the 16th draw
  // takes its used slot anyway, with a random colour, and the free one stays.
  const std::uint32_t seed = 1765432100u;
  RandomSource probe(seed);
  std::set<int> drawn;
  for (int i = 0; i < 16; ++i) {
    drawn.insert(probe.draw() % 50);
  }
  int freeSlot = 0;
  while (drawn.count(freeSlot) != 0) {
    ++freeSlot;
  }
  SeedChoice seeds{builtinSeedTable()};
  for (int i = 0; i < seeds.table.count; ++i) {
    seeds.table.slots[static_cast<std::size_t>(i)].used = i == freeSlot ? 0 : 1;
  }
  expectForcedChoice(seeds, seed);
  EXPECT_EQ(seeds.table.slots[static_cast<std::size_t>(freeSlot)].used, 0);
  EXPECT_FALSE(seeds.exhausted);
}

TEST(GeneratorTest, FullFamiliesForceEveryChoice) {
  // Every family already has two picks, so no seed is taken on the ordinary
  // path: each choice is a forced random colour.
  SeedChoice seeds{builtinSeedTable()};
  for (int family = 0; family < 10; ++family) {
    seeds.familyPicks[static_cast<std::size_t>(family)] = 2;
  }
  // The first choice runs all 16 draws and finds the table exhausted; the
  // later ones skip to the forced draw. Both take the same draws.
  for (std::uint32_t seed : {1u, 2u, 3u, 99u}) {
    SCOPED_TRACE(seed);
    expectForcedChoice(seeds, seed);
    EXPECT_TRUE(seeds.exhausted);
  }
}

TEST(GeneratorTest, HighlightsAndShadesAreLimited) {
  Palette palette;
  RandomSource random(3);
  // Sum 750: eleven shades and five tints, which would all pass 255.
  const int end = buildRamp(palette, 100, rgb(250, 250, 250), random);
  EXPECT_EQ(end, 116);
  for (int i = 100; i < 105; ++i) {
    EXPECT_EQ(palette.entries[static_cast<std::size_t>(i)], rgb(255, 255, 255))
        << "tint " << i;
  }
  // A zero channel falls below 0 whenever its jitter is negative; limited,
  // it stays near 0 instead of wrapping to 248 and above.
  const int shadesFrom = buildRamp(palette, 120, rgb(0, 255, 255), random) - 7;
  for (int i = shadesFrom; i < shadesFrom + 7; ++i) {
    EXPECT_LT(palette.entries[static_cast<std::size_t>(i)].r, 40) << i;
  }
}

TEST(GeneratorTest, RampPastTheEndStoresNothingBeyondEntry255) {
  Palette palette;
  const PaletteEntry sentinel = rgb(1, 2, 3);
  palette.entries.fill(sentinel);

  RandomSource random(11);
  EXPECT_EQ(buildRamp(palette, 249, rgb(255, 255, 200), random), 265);
  for (int i = 0; i < 249; ++i) {
    ASSERT_EQ(palette.entries[static_cast<std::size_t>(i)], sentinel) << i;
  }
  // Entries 249 to 253 are tints, 254 and 255 the first shades.
  EXPECT_EQ(palette.entries[254], rgb(255, 255, 200));
  // Every one of the 16 entries took its six draws.
  RandomSource expected(11);
  skip(expected, 16 * 6);
  expectInStep(random, expected);
}

}  // namespace
}  // namespace pal256
