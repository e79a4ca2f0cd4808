#include "palette/reference_generator.h"

#include <vector>

#include "palette/seed_table.h"

namespace pal256::testing {
namespace {

// The random source: state = state * 214013 + 2531011 (mod 2^32), then
// bits 16 to 30 of the new state.
class Draws {
 public:
  explicit Draws(std::uint32_t seed) : state_(seed) {}
  int next() {
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int>((state_ >> 16) & 0x7FFFu);
  }

 private:
  std::uint32_t state_;
};

int clampChannel(int value) {
  if (value < 0) {
    return 0;
  }
  if (value > 255) {
    return 255;
  }
  return value;
}

struct Colour {
  int r;
  int g;
  int b;
};

struct Working {
  Palette palette;
  Draws draws;
  SeedTable table;
  std::vector<int> familyPicks;
};

void put(Working& w, int index, const Colour& c) {
  if (index > 255) {
    return;  // past the palette: the draws were taken all the same
  }
  w.palette.entries[static_cast<std::size_t>(index)] = {
      static_cast<std::uint8_t>(c.r), static_cast<std::uint8_t>(c.g),
      static_cast<std::uint8_t>(c.b)};
}

// Choosing a base colour, step by step, repeated until one is accepted.
Colour chooseBase(Working& w, int s) {
  for (;;) {
    // Draw slots until one may be taken, or the 16th draw takes one.
    int tries = 0;
    int c = 0;
    bool forced = false;
    for (;;) {
      c = w.draws.next() % w.table.count;
      tries = tries + 1;
      if (tries >= 16) {
        forced = true;
        break;
      }
      const SeedColour& slot = w.table.slots[static_cast<std::size_t>(c)];
      if (slot.used != 0) {
        continue;
      }
      if (w.familyPicks[static_cast<std::size_t>(slot.familyId)] >= 2) {
        continue;
      }
      break;
    }
    // Taking the slot counts, however it was taken.
    SeedColour& slot = w.table.slots[static_cast<std::size_t>(c)];
    w.familyPicks[static_cast<std::size_t>(slot.familyId)] += 1;
    slot.used = 1;
    // The slot's colour, or three fresh draws on the 16th draw.
    Colour colour{slot.r, slot.g, slot.b};
    if (forced) {
      colour.r = w.draws.next() % 256;
      colour.g = w.draws.next() % 256;
      colour.b = w.draws.next() % 256;
    }
    // Jitter, wrapping.
    colour.r = (colour.r + w.draws.next() % 16) % 256;
    colour.g = (colour.g + w.draws.next() % 16) % 256;
    colour.b = (colour.b + w.draws.next() % 16) % 256;
    // Past entry 128, times 1.8, truncated, wrapping.
    if (s > 128) {
      colour.r = static_cast<int>(colour.r * 1.8) % 256;
      colour.g = static_cast<int>(colour.g * 1.8) % 256;
      colour.b = static_cast<int>(colour.b * 1.8) % 256;
    }
    // Accept a bright enough colour; otherwise choose again.
    if (colour.r + colour.g + colour.b > 256) {
      return colour;
    }
  }
}

// Six draws, first and second for R, then for G, then for B, each taken
// mod m; each channel's jitter is its first minus its second.
Colour jitterPairs(Draws& draws, int m) {
  Colour jitter{};
  for (int* channel : {&jitter.r, &jitter.g, &jitter.b}) {
    const int first = draws.next() % m;
    const int second = draws.next() % m;
    *channel = first - second;
  }
  return jitter;
}

// One ramp at entry s; returns the entry after it.
int ramp(Working& w, int s, const Colour& base) {
  const int r = (base.r + base.g + base.b) / 64;
  const int h = r / 2;
  const auto f = static_cast<float>((1.0 - 1.0 / r) * 0.91);

  Colour colour = base;
  for (int j = 0; j < h; ++j) {
    const Colour jitter = jitterPairs(w.draws, 4);
    colour.r = clampChannel(colour.r + 32 + jitter.r);
    colour.g = clampChannel(colour.g + 32 + jitter.g);
    colour.b = clampChannel(colour.b + 32 + jitter.b);
    put(w, s + h - 1 - j, colour);
  }
  s = s + h;

  colour = base;
  for (int d = 0; d < r; ++d) {
    put(w, s + d, colour);
    colour.r = static_cast<int>(static_cast<double>(colour.r) * f);
    colour.g = static_cast<int>(static_cast<double>(colour.g) * f);
    colour.b = static_cast<int>(static_cast<double>(colour.b) * f);
    const Colour jitter = jitterPairs(w.draws, 9);
    colour.r = clampChannel(colour.r + jitter.r);
    colour.g = clampChannel(colour.g + jitter.g);
    colour.b = clampChannel(colour.b + jitter.b);
  }
  return s + r;
}

}  // namespace

Palette referencePalette(std::uint32_t runSeed) {
  return referencePalette(runSeed, nullptr);
}

Palette referencePalette(std::uint32_t runSeed,
                         std::vector<std::array<int, 3>>* ramps) {
  Working w{Palette{}, Draws(runSeed), builtinSeedTable(),
            std::vector<int>(512, 0)};
  int s = 23;
  while (s < 250) {
    const Colour base = chooseBase(w, s);
    const int first = s;
    s = ramp(w, s, base);
    // The tints, half the ramp's length, come before the base colour.
    const int tints = (base.r + base.g + base.b) / 64 / 2;
    if (ramps != nullptr && first < 245) {
      ramps->push_back({first, first + tints, s < 245 ? s : 245});
    }
  }
  for (int i = 0; i <= 11; ++i) {
    const int g = ((256 - i) * 21) % 256;
    put(w, 11 + i, {g, g, g});
  }
  for (int i = 0; i <= 10; ++i) {
    put(w, i, {0, 0, 0});
  }
  for (int i = 245; i <= 255; ++i) {
    put(w, i, {0, 0, 0});
  }
  return w.palette;
}

}  // namespace pal256::testing
