#include "picture/reference_picture_map.h"

namespace pal256::testing {
namespace {

int clamp255(int value) { return value < 0 ? 0 : value > 255 ? 255 : value; }

// floor(a / b) for b > 0, whatever the sign of a.
int floorDivide(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

// The entry at the least squared distance of entries 1 to 255, the lowest
// index of equally near ones: every entry but 0 (the transparent pixels')
// looked at, the first of the least distance kept.
std::uint8_t referenceNearest(const Palette& palette, int r, int g, int b) {
  std::uint8_t best = 0;
  int bestDistance = 1 << 30;
  for (std::size_t i = 1; i < kPaletteSize; ++i) {
    const PaletteEntry& e = palette.entries[i];
    const int distance =
        (r - e.r) * (r - e.r) + (g - e.g) * (g - e.g) + (b - e.b) * (b - e.b);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = static_cast<std::uint8_t>(i);
    }
  }
  return best;
}

std::vector<std::uint8_t> referenceMap(const Palette& palette, MapMethod method,
                                       const std::uint8_t* rgba, int width,
                                       int height) {
  std::vector<std::uint8_t> indices;
  // Floyd-Steinberg's errors in sixteenths, three a pixel, all 0 at first.
  std::vector<int> errors(
      static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3,
      0);
  const auto at = [width](int x, int y) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
           static_cast<std::size_t>(x);
  };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* pixel = rgba + 4 * at(x, y);
      if (pixel[3] < kOpaqueFrom) {
        indices.push_back(0);  // what reached it is dropped
        continue;
      }
      int target[3] = {};
      for (int c = 0; c < 3; ++c) {
        const int value = pixel[c];
        switch (method) {
          case MapMethod::kNearest:
            target[c] = value;
            break;
          case MapMethod::kFloydSteinberg:
            target[c] = clamp255(floorDivide(
                16 * value +
                    errors[3 * at(x, y) + static_cast<std::size_t>(c)] + 8,
                16));
            break;
          case MapMethod::kOrdered:
            target[c] =
                clamp255(value + floorDivide(2 * kBayer[y % 8][x % 8] - 63, 4));
            break;
        }
      }
      const std::uint8_t index =
          referenceNearest(palette, target[0], target[1], target[2]);
      indices.push_back(index);
      if (method != MapMethod::kFloydSteinberg) {
        continue;
      }
      const PaletteEntry& e = palette.entries[index];
      const int channels[3] = {e.r, e.g, e.b};
      // 7 to the right, 3 below left, 5 below, 1 below right.
      const struct {
        int dx;
        int dy;
        int weight;
      } spread[] = {{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}};
      for (const auto& to : spread) {
        const int nx = x + to.dx;
        const int ny = y + to.dy;
        if (nx < 0 || nx >= width || ny >= height) {
          continue;
        }
        for (int c = 0; c < 3; ++c) {
          errors[3 * at(nx, ny) + static_cast<std::size_t>(c)] +=
              to.weight * (target[c] - channels[c]);
        }
      }
    }
  }
  return indices;
}

}  // namespace pal256::testing
