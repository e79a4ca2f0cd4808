/*
 * Compares makePalette with byTheRules, a plainer building of the same palette that lays whole
 * ramps end to end in a vector and cuts the result at entry 245 afterwards. byTheRules takes its
 * ramps from generatePalette, so the comparison is about which ramps are chosen, where they land
 * and how they are cut. A repeatable random run covers mixtures of kept ramps; the other tests fix
 * the edges: no room left, nothing kept, and numbers outside the palette.
 */
#include "palette/kept_ramps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace pal256 {
namespace {

struct Span {
  int first;
  int base;
  int end;
  bool operator==(const Span& o) const {
    return first == o.first && base == o.base && end == o.end;
  }
};

// The rules read plainly: every ramp's entries, kept ones first, then the
// second's not kept, laid end to end from entry 23 and cut at entry 245.
bool byTheRules(const std::vector<KeptRamp>& kept, std::uint32_t second,
                Palette& palette, std::vector<Span>& spans) {
  // Index 0 is entry 23; nothing is cut while laying, so this may run past the tail's start.
  std::vector<PaletteEntry> laid;
  std::vector<Span> laidSpans;
  const auto lay = [&](std::uint32_t of, int number) {
    Palette p;
    RampTable t;
    generatePalette(p, of, t);
    const RampSpan& s = t.spans[static_cast<std::size_t>(number - 1)];
    const int at = kFirstRampEntry + static_cast<int>(laid.size());
    // The ramp keeps its shape and moves: one at 40 with base 44 and end 52, laid after 10
    // entries, becomes 33, 37, 45.
    laidSpans.push_back({at, at + s.base - s.first, at + s.end - s.first});
    laid.insert(laid.end(), p.entries.begin() + s.first,
                p.entries.begin() + s.end);
  };
  for (const KeptRamp& k : kept) {
    lay(k.second, k.number);
  }
  // Entries 23 to 244 are 222 places, so kept ramps of exactly 222 entries already leave none for
  // the second shown.
  if (kFirstRampEntry + static_cast<int>(laid.size()) >= kFirstTailEntry) {
    return false;
  }
  RampTable shown;
  generatePalette(palette, second, shown);
  for (int i = 1; i <= shown.count; ++i) {
    // Second and number must both match. A ramp kept twice is still laid twice, since this filter
    // applies to the second's ramps alone.
    if (std::none_of(kept.begin(), kept.end(), [&](const KeptRamp& k) {
          return k.second == second && k.number == i;
        })) {
      lay(second, i);
    }
  }
  for (int i = kFirstRampEntry; i < kFirstTailEntry; ++i) {
    const auto at = static_cast<std::size_t>(i - kFirstRampEntry);
    palette.entries[static_cast<std::size_t>(i)] =
        at < laid.size() ? laid[at] : PaletteEntry{};
  }
  spans.clear();
  for (Span s : laidSpans) {
    // A ramp starting at 245 or later is dropped; one from 240 to 250 ends at 245, while its base
    // stays put even if past that end.
    if (s.first < kFirstTailEntry) {
      s.end = std::min(s.end, kFirstTailEntry);
      spans.push_back(s);
    }
  }
  return true;
}

TEST(KeptRampsTest, MadePaletteFollowsItsRules) {
  std::uint32_t noise = 12345;
  const auto next = [&noise](std::uint32_t below) {
    noise = noise * 1103515245U + 12345U;
    // The low bits of such a generator repeat after short periods, so they are dropped before the
    // remainder is taken.
    return (noise >> 8) % below;
  };
  int made = 0;
  for (int pair = 0; pair < 400; ++pair) {
    const std::uint32_t second = 1797000000 + next(100000);
    std::vector<KeptRamp> kept;
    const std::uint32_t keeps = next(5);
    for (std::uint32_t k = 0; k < keeps; ++k) {
      // Often from the second shown, its last ramp among them.
      const std::uint32_t from =
          next(3) == 0 ? second : second + 1 + next(1000);
      Palette p;
      RampTable t;
      generatePalette(p, from, t);
      const int number =
          next(4) == 0
              ? t.count
              : 1 + static_cast<int>(next(static_cast<std::uint32_t>(t.count)));
      kept.push_back({from, number});
    }
    SCOPED_TRACE(::testing::Message()
                 << "pair " << pair << ", second " << second);
    Palette expected;
    std::vector<Span> expectedSpans;
    const bool fits = byTheRules(kept, second, expected, expectedSpans);
    Palette palette;
    RampTable ramps;
    const MadeResult result = makePalette(kept, second, palette, ramps);
    ASSERT_EQ(result, fits ? MadeResult::kMade : MadeResult::kNoRoom);
    if (!fits) {
      continue;
    }
    ++made;
    EXPECT_EQ(palette.entries, expected.entries);
    std::vector<Span> spans;
    for (int i = 0; i < ramps.count; ++i) {
      const RampSpan& s = ramps.spans[static_cast<std::size_t>(i)];
      spans.push_back({s.first, s.base, s.end});
    }
    EXPECT_EQ(spans, expectedSpans);
    for (std::size_t i = kFirstTailEntry; i < kPaletteSize; ++i) {
      ASSERT_EQ(palette.entries[i], PaletteEntry{}) << i;
    }
  }
  // Refused cases skip the comparisons, so without this floor the test could pass having compared
  // next to nothing.
  EXPECT_GT(made, 300);
}

// Every ramp of another second's palette fills entries 23 to 244: none of
// the second shown would be left.
TEST(KeptRampsTest, AKeepThatLeavesNothingOfTheSecondIsRefused) {
  Palette p;
  RampTable t;
  generatePalette(p, 1800000000, t);
  std::vector<KeptRamp> kept;
  for (int i = 1; i <= t.count; ++i) {
    kept.push_back({1800000000, i});
  }
  Palette made;
  RampTable ramps;
  EXPECT_EQ(makePalette(kept, 1797000000, made, ramps), MadeResult::kNoRoom);
  // Without its last ramp the keep ends before entry 245, which leaves room for the second shown.
  kept.pop_back();
  EXPECT_EQ(makePalette(kept, 1797000000, made, ramps), MadeResult::kMade);
}

TEST(KeptRampsTest, NoKeptRampIsTheSecondsOwnPalette) {
  Palette own;
  RampTable ownRamps;
  generatePalette(own, 1797000000, ownRamps);
  Palette made;
  RampTable ramps;
  ASSERT_EQ(makePalette({}, 1797000000, made, ramps), MadeResult::kMade);
  EXPECT_EQ(made.entries, own.entries);
  ASSERT_EQ(ramps.count, ownRamps.count);
}

TEST(KeptRampsTest, ARampThatIsNotThereIsRefused) {
  Palette p;
  RampTable t;
  generatePalette(p, 5, t);
  for (const int number : {0, t.count + 1}) {
    Palette made;
    RampTable ramps;
    EXPECT_EQ(makePalette({{5, number}}, 7, made, ramps),
              MadeResult::kNoSuchRamp);
  }
}

}  // namespace
}  // namespace pal256
