/*
 * Checks the packed four-candidate search against a brute-force one. Each case's entries are
 * packed once, then a grid of colours is put to both the plain and the lane-wise search, and each
 * must match the least distance and index found directly from the unpacked entries.
 */
#include "picture/nearest_four.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace pal256 {
namespace {

TEST(NearestFourTest, FourAtOnceAndOneAtATimeFindTheNearestLowestIndex) {
  struct Case {
    const char* name;
    std::vector<NearestCandidate> entries;
  };
  const Case cases[] = {
      {"two, padded", {{10, 20, 30, 7}, {200, 100, 50, 3}}},
      {"the corners of the cube",
       {{0, 0, 0, 1}, {255, 255, 255, 255}, {255, 0, 0, 2}, {0, 0, 255, 254}}},
      // Equal colours: the lower index, wherever it stands.
      {"one colour twice", {{90, 90, 90, 40}, {90, 90, 90, 12}, {0, 0, 0, 5}}},
      // Midway between two, on a whole level: ties the lower index wins.
      {"ties midway",
       {{100, 0, 0, 9}, {102, 0, 0, 8}, {101, 2, 0, 200}, {101, 0, 2, 201}}},
      {"the fourth the nearest",
       {{0, 0, 0, 1}, {0, 0, 1, 2}, {0, 1, 0, 3}, {128, 128, 128, 4}}},
  };
  for (const Case& c : cases) {
    const FourCandidates four = fourOf(c.entries.data(), c.entries.size());
    // Steps of 3 and 5 both divide 255, so r and g reach both ends of their range.
    for (int r = 0; r < 256; r += 3) {
      for (int g = 0; g < 256; g += 5) {
        for (const int b : {0, 1, 2, 50, 101, 127, 128, 200, 254, 255}) {
          // Above any possible key: the largest is 3 * 255^2 * 256 + 255 = 49939455.
          int best = 1 << 30;
          for (const NearestCandidate& e : c.entries) {
            const int d = (r - e.r) * (r - e.r) + (g - e.g) * (g - e.g) +
                          (b - e.b) * (b - e.b);
            // The index stays below 256, so it decides only between equal distances: 90,90,90
            // gives 40 and 12, and 12 wins.
            best = std::min(best, d * 256 + e.index);
          }
          // The searches leave out the query's own squares, the same for every candidate; adding
          // them back gives distance * 256 + index.
          const int lift = (r * r + g * g + b * b) * 256;
          ASSERT_EQ(leastOfFourPlain(four, r, g, b) + lift, best)
              << c.name << " at " << r << "," << g << "," << b;
          ASSERT_EQ(leastOfFour(four, r, g, b) + lift, best)
              << c.name << " at " << r << "," << g << "," << b;
        }
      }
    }
  }
}

}  // namespace
}  // namespace pal256
