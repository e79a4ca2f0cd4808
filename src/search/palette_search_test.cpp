/*
 * Holds the quick search, the plain search and the piecewise search to one slow reference written
 * here from the definition of the measure. A sample picture is turned into colours twice, by
 * pictureTargets for the searches and by binsByTheWords for the reference, so a mistake in the
 * binning shows as well as one in the ranking. Results are compared as pairs of distance and
 * second, which makes the order among equal distances part of what is checked. Only
 * generatePalette is shared by both sides, so these tests say nothing about whether the palettes
 * themselves are right.
 */
#include "search/palette_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <tuple>
#include <vector>

#include "palette/generator.h"

namespace pal256 {
namespace {

// The measure read from its words, slowly: a map of bin centres to counts,
// each of entries 1 to 255 looked at, every second of the range ranked by
// distance and then by second.
using Centre = std::tuple<int, int, int>;

std::map<Centre, std::uint64_t> binsByTheWords(
    const std::vector<std::uint8_t>& rgba) {
  std::map<Centre, std::uint64_t> bins;
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    if (rgba[i + 3] >= 128) {
      // A pixel (6, 200, 40) falls in bin (0, 12, 2) and is counted at centre (8, 200, 40).
      ++bins[{16 * (rgba[i] >> 4) + 8, 16 * (rgba[i + 1] >> 4) + 8,
              16 * (rgba[i + 2] >> 4) + 8}];
    }
  }
  return bins;
}

std::uint64_t distanceByTheWords(const Palette& palette,
                                 const std::map<Centre, std::uint64_t>& bins) {
  std::uint64_t sum = 0;
  for (const auto& [centre, count] : bins) {
    const auto [r, g, b] = centre;
    std::uint64_t least = UINT64_MAX;
    for (std::size_t i = 1; i < 256; ++i) {
      const PaletteEntry& e = palette.entries[i];
      const int d =
          (r - e.r) * (r - e.r) + (g - e.g) * (g - e.g) + (b - e.b) * (b - e.b);
      least = std::min(least, static_cast<std::uint64_t>(d));
    }
    sum += count * least;
  }
  return sum;
}

// The range is taken in 64 bits so that `from + count` can pass 0xFFFFFFFF without wrapping; the
// loop then stops at the last second there is.
std::vector<std::pair<std::uint64_t, std::uint32_t>> bestByTheWords(
    const std::map<Centre, std::uint64_t>& bins, std::uint64_t from,
    std::uint64_t count) {
  std::vector<std::pair<std::uint64_t, std::uint32_t>> all;
  Palette palette;
  for (std::uint64_t s = from; s < from + count && s <= 0xFFFFFFFFULL; ++s) {
    generatePalette(palette, static_cast<std::uint32_t>(s));
    all.emplace_back(distanceByTheWords(palette, bins),
                     static_cast<std::uint32_t>(s));
  }
  // Pairs compare by distance first and by second next, which is the tie rule asked of the search.
  std::sort(all.begin(), all.end());
  // The minimum keeps a range of fewer than 12 seconds from being padded with zero pairs.
  all.resize(std::min<std::size_t>(all.size(), 12));
  return all;
}

std::vector<std::pair<std::uint64_t, std::uint32_t>> asPairs(
    const std::vector<FoundSecond>& found) {
  std::vector<std::pair<std::uint64_t, std::uint32_t>> pairs(found.size());
  std::transform(found.begin(), found.end(), pairs.begin(),
                 [](const FoundSecond& f) {
                   return std::make_pair(f.distance, f.second);
                 });
  return pairs;
}

// A picture of `width` x `height`: noise, a ramp, clear pixels, and alpha
// either side of the threshold.
std::vector<std::uint8_t> samplePicture(std::uint32_t width,
                                        std::uint32_t height,
                                        std::uint32_t seed) {
  std::vector<std::uint8_t> rgba;
  std::uint32_t noise = seed;
  for (std::uint32_t i = 0; i < width * height; ++i) {
    noise = noise * 1664525U + 1013904223U;
    const bool ramp = (i / width) % 3 == 0;
    const std::uint32_t alpha[] = {255, 255, 255, 128, 127, 0};
    rgba.push_back(
        static_cast<std::uint8_t>(ramp ? i % width * 6 : noise >> 24));
    rgba.push_back(static_cast<std::uint8_t>(ramp ? 200 : noise >> 16));
    rgba.push_back(static_cast<std::uint8_t>(ramp ? 40 : noise >> 8));
    rgba.push_back(static_cast<std::uint8_t>(alpha[(noise >> 4) % 6]));
  }
  return rgba;
}

TEST(PaletteSearchTest, PictureBinsAreTheOpaquePixelsByCentre) {
  const std::vector<std::uint8_t> rgba = samplePicture(37, 23, 7);
  std::map<Centre, std::uint64_t> got;
  for (const FitTarget& t : pictureTargets(rgba.data(), rgba.size() / 4)) {
    // Going through a map leaves the order of the targets out of the comparison.
    got[{t.r, t.g, t.b}] += t.count;
  }
  EXPECT_EQ(got, binsByTheWords(rgba));
}

TEST(PaletteSearchTest, FoundSecondsAreTheNearestByTheWords) {
  struct Case {
    const char* what;
    std::vector<FitTarget> targets;
    std::map<Centre, std::uint64_t> byTheWords;
    std::uint32_t from;
    std::uint32_t count;
  };
  const auto picture = [](std::uint32_t width, std::uint32_t height,
                          std::uint32_t seed) {
    const std::vector<std::uint8_t> rgba = samplePicture(width, height, seed);
    return std::make_pair(pictureTargets(rgba.data(), rgba.size() / 4),
                          binsByTheWords(rgba));
  };
  const auto [a, aWords] = picture(24, 20, 1);
  const auto [b, bWords] = picture(19, 11, 99);
  const auto [end, endWords] = picture(16, 16, 5);
  // A few colours a person gives: each exact, each once.
  const std::vector<FitTarget> colours = {
      {0xF4, 0xA4, 0x60, 1}, {0x2E, 0x8B, 0x57, 1}, {0x19, 0x19, 0x70, 1}};
  // The same three colours as above, unbinned; the two lists must be changed together.
  const std::map<Centre, std::uint64_t> coloursWords = {
      {{0xF4, 0xA4, 0x60}, 1},
      {{0x2E, 0x8B, 0x57}, 1},
      {{0x19, 0x19, 0x70}, 1}};
  // The last range holds just 256 seconds, though 5000 are asked for.
  const Case cases[] = {
      {"a picture", a, aWords, 1797000000, 1200},
      {"another picture", b, bWords, 0, 1500},
      {"a few colours", colours, coloursWords, 2000000000, 1500},
      {"the range's end", end, endWords, 0xFFFFFF00U, 5000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto expected = bestByTheWords(c.byTheWords, c.from, c.count);
    EXPECT_EQ(asPairs(findSeconds(c.targets, c.from, c.count)), expected);
    EXPECT_EQ(asPairs(findSecondsPlainly(c.targets, c.from, c.count)),
              expected);
    // A piece at a time, as the page asks: 1, 11, 100 seconds, the rest.
    SecondSearch pieces(c.targets);
    std::uint32_t done = 0;
    // The first two pieces offer exactly 12 seconds, just filling the list, so the later ones
    // start with a full list to beat. The last is cut to what remains: 1200 - 112 = 1088.
    for (const std::uint32_t piece : {1U, 11U, 100U, c.count}) {
      const std::uint32_t n = std::min(piece, c.count - done);
      // Summed in 64 bits, since `c.from + done` in 32 would wrap round to the earliest seconds.
      if (std::uint64_t{c.from} + done <= 0xFFFFFFFFU) {
        pieces.search(c.from + done, n);
      }
      done += n;
    }
    EXPECT_EQ(asPairs(pieces.found()), expected);
  }
}

// Black is in every palette: every second is at distance 0, and the
// earliest twelve are found.
TEST(PaletteSearchTest, EqualDistancesGoToTheEarlierSecond) {
  const std::vector<FitTarget> black = {{0, 0, 0, 5}};
  // Once seconds 100 to 111 are kept, the bound is 0 and every later tie is refused.
  const std::vector<FoundSecond> found = findSeconds(black, 100, 1000);
  ASSERT_EQ(found.size(), 12U);
  for (std::uint32_t i = 0; i < 12; ++i) {
    EXPECT_EQ(found[i].second, 100 + i);
    EXPECT_EQ(found[i].distance, 0U);
  }
}

}  // namespace
}  // namespace pal256
