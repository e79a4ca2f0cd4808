#include "palette/generator.h"

#include <algorithm>
#include <cstddef>

namespace pal256 {
namespace {

// Ramps start while the cursor is below this entry; the last one may run
// past entry 255, and whatever it puts from kFirstTailEntry on is blacked
// out afterwards.
constexpr int kRampStartLimit = 250;

// Choosing a base colour.
constexpr int kForcedTry = 16;  // the draw whose slot is taken regardless
constexpr int kMaxFamilyPicks = 2;
constexpr int kJitterRange = 16;
constexpr int kBrightenAfterEntry = 128;  // ramps starting later are brightened
constexpr double kBrightenFactor = 1.8;
constexpr int kMaxRejectedSum = 256;  // a colour this dark or darker is redrawn

// Growing a ramp.
constexpr int kHighlightStep = 32;
constexpr int kHighlightJitter = 4;
constexpr int kShadeJitter = 9;
constexpr int kShadeSumPerEntry = 64;
constexpr double kShadeScale = 0.91;

using Channels = std::array<int, 3>;

Channels channelsOf(const PaletteEntry& entry) {
  return {entry.r, entry.g, entry.b};
}

// Channels are held in ordinary ints while they are worked on; each step
// says whether its result wraps modulo 256 or is limited to 0..255.
std::uint8_t wrapped(int channel) {
  return static_cast<std::uint8_t>(channel & 0xFF);
}

int limited(int channel) {
  return channel < 0 ? 0 : (channel > 255 ? 255 : channel);
}

PaletteEntry entryOf(const Channels& c) {
  return {static_cast<std::uint8_t>(c[0]), static_cast<std::uint8_t>(c[1]),
          static_cast<std::uint8_t>(c[2])};
}

// Adds `step` plus the difference of two draws mod `jitter` to a channel,
// limited to 0..255: the random walk of highlights and shades.
int walk(int channel, int step, int jitter, RandomSource& random) {
  const RandomSource::Pair draws = random.drawPair();
  return limited(channel + step + draws.first % jitter - draws.second % jitter);
}

// Replaces each channel with step(channel): red, then green, then blue. The
// draws a step takes must follow that order, which std::transform does not
// promise, hence the plain loop.
template <typename Step>
void eachChannel(Channels& colour, Step step) {
  // cppcheck-suppress useStlAlgorithm ; the order of the steps is the output
  for (int& channel : colour) {
    channel = step(channel);
  }
}

// Whether a choice may take this seed before its forced draw.
bool takeable(const SeedColour& seed, const FamilyPicks& familyPicks) {
  return seed.used == 0 &&
         familyPicks[static_cast<std::size_t>(seed.familyId)] < kMaxFamilyPicks;
}

struct SlotPick {
  std::size_t slot;
  bool forced;  // taken on the forced draw, takeable or not
};

// Draws slot numbers until one is takeable or the forced draw comes.
SlotPick pickSlot(SeedChoice& seeds, RandomSource& random) {
  const SeedTable& table = seeds.table;
  const auto slotOf = [&table](int draw) {
    return static_cast<std::size_t>(draw % table.count);
  };
  if (seeds.exhausted) {
    // Every draw before the forced one would be refused: skip straight to
    // it. Most choices in a palette come here.
    random.discard(kForcedTry - 1);
    return {slotOf(random.draw()), true};
  }
  for (int tries = 1;; ++tries) {
    const std::size_t slot = slotOf(random.draw());
    if (tries >= kForcedTry) {
      const auto* const first = table.slots.begin();
      seeds.exhausted =
          std::none_of(first, first + table.count, [&](const SeedColour& seed) {
            return takeable(seed, seeds.familyPicks);
          });
      return {slot, true};
    }
    if (takeable(table.slots[slot], seeds.familyPicks)) {
      return {slot, false};
    }
  }
}

void store(Palette& palette, int index, const Channels& colour) {
  // The last ramp may run past the end; its draws are still taken, so only
  // the store is skipped.
  if (index < static_cast<int>(kPaletteSize)) {
    palette.entries[static_cast<std::size_t>(index)] = entryOf(colour);
  }
}

}  // namespace

PaletteEntry chooseBaseColour(SeedChoice& seeds, RandomSource& random,
                              int cursor) {
  for (;;) {
    const SlotPick pick = pickSlot(seeds, random);

    // The slot is spent even when it was forced or its colour is rejected.
    SeedColour& seed = seeds.table.slots[pick.slot];
    ++seeds.familyPicks[static_cast<std::size_t>(seed.familyId)];
    seed.used = 1;

    Channels colour{seed.r, seed.g, seed.b};
    if (pick.forced) {
      eachChannel(colour, [&random](int) { return random.draw() % 256; });
    }
    eachChannel(colour, [&random](int channel) {
      return wrapped(channel + random.draw() % kJitterRange);
    });
    if (cursor > kBrightenAfterEntry) {
      eachChannel(colour, [](int channel) {
        return wrapped(static_cast<int>(channel * kBrightenFactor));
      });
    }
    if (colour[0] + colour[1] + colour[2] > kMaxRejectedSum) {
      return entryOf(colour);
    }
  }
}

RampShape rampShape(const PaletteEntry& base) {
  const int length = (base.r + base.g + base.b) / kShadeSumPerEntry;
  const double factor = (1.0 - 1.0 / length) * kShadeScale;
  return {length, length / 2, static_cast<float>(factor)};
}

int shadeChannel(int channel, float shadeFactor) {
  // Promoting to double before multiplying matters: an int times a float is
  // a float product, which rounds differently for some channels.
  return static_cast<int>(static_cast<double>(channel) *
                          static_cast<double>(shadeFactor));
}

int buildRamp(Palette& palette, int cursor, const PaletteEntry& base,
              RandomSource& random) {
  const RampShape shape = rampShape(base);

  // Tints climb from the base colour; the brightest lands first in the ramp.
  Channels colour = channelsOf(base);
  for (int j = 0; j < shape.highlights; ++j) {
    eachChannel(colour, [&random](int channel) {
      return walk(channel, kHighlightStep, kHighlightJitter, random);
    });
    store(palette, cursor + shape.highlights - 1 - j, colour);
  }
  cursor += shape.highlights;

  // Shades fall from the base colour itself, which is stored first.
  colour = channelsOf(base);
  for (int d = 0; d < shape.length; ++d) {
    store(palette, cursor + d, colour);
    eachChannel(colour, [&random, &shape](int channel) {
      return walk(shadeChannel(channel, shape.shadeFactor), 0, kShadeJitter,
                  random);
    });
  }
  return cursor + shape.length;
}

namespace {

// Fills every entry of `palette` with draws from `random`, and where a
// table is given, notes the ramps that show there.
void generate(Palette& palette, RandomSource& random, RampTable* ramps) {
  // Filled in place: built from a returned table, the whole choice, the
  // table's 2,000 unused slots included, would be zeroed first.
  SeedChoice seeds;
  addBuiltinSeeds(seeds.table);

  for (int cursor = kFirstRampEntry; cursor < kRampStartLimit;) {
    const PaletteEntry base = chooseBaseColour(seeds, random, cursor);
    const int first = cursor;
    cursor = buildRamp(palette, cursor, base, random);
    if (ramps != nullptr && first < kFirstTailEntry) {
      ramps->spans[static_cast<std::size_t>(ramps->count++)] = {
          static_cast<std::uint8_t>(first),
          static_cast<std::uint8_t>(first + rampShape(base).highlights),
          static_cast<std::uint8_t>(std::min(cursor, kFirstTailEntry))};
    }
  }

  // The fixed entries go in last, over anything a ramp put there. The grey
  // formula wraps at its first step, so the scale starts with black.
  auto* const entries = palette.entries.begin();
  for (int i = 0; i < kGreyCount; ++i) {
    const std::uint8_t grey = wrapped((256 - i) * 21);
    entries[kFirstGreyEntry + i] = {grey, grey, grey};
  }
  std::fill(entries, entries + kFirstGreyEntry, PaletteEntry{});
  std::fill(entries + kFirstTailEntry, palette.entries.end(), PaletteEntry{});
}

}  // namespace

void generatePalette(Palette& palette, std::uint32_t runSeed) {
  RandomSource random(runSeed);
  generate(palette, random, nullptr);
}

void generatePalette(Palette& palette, std::uint32_t runSeed,
                     RampTable& ramps) {
  RandomSource random(runSeed);
  ramps.count = 0;
  generate(palette, random, &ramps);
}

void generatePalette(Palette& palette, RandomSource& random) {
  generate(palette, random, nullptr);
}

int runNumber(std::uint32_t runSeed) { return RandomSource(runSeed).draw(); }

}  // namespace pal256
