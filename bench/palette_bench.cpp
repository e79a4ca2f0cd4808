// Microbenchmarks: generating a palette, its floor (the same number of bare
// draws of the random source), and encoding each file.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "formats/act_file.h"
#include "formats/pcx_swatch.h"
#include "palette/generator.h"
#include "palette/random_source.h"

namespace {

using pal256::Palette;
using pal256::RandomSource;

// Seeds from a recent stretch of clock seconds; each iteration takes the
// next, so the spread of ramp shapes and forced choices is a typical one.
constexpr std::uint32_t kFirstSeed = 1765000000u;
constexpr std::uint32_t kSeedSpread = 4096;

// How many draws generating the palette for `seed` takes.
int drawsFor(std::uint32_t seed) {
  Palette palette;
  RandomSource random(seed);
  generatePalette(palette, random);
  RandomSource counter(seed);
  int draws = 0;
  while (counter.state() != random.state()) {
    counter.draw();
    ++draws;
  }
  return draws;
}

int meanDrawsPerPalette() {
  static const int mean = [] {
    std::int64_t total = 0;
    for (std::uint32_t i = 0; i < kSeedSpread; ++i) {
      total += drawsFor(kFirstSeed + i);
    }
    return static_cast<int>(total / kSeedSpread);
  }();
  return mean;
}

void BM_GeneratePalette(benchmark::State& state) {
  std::uint32_t i = 0;
  for (auto _ : state) {
    Palette palette;
    generatePalette(palette, kFirstSeed + (i++ % kSeedSpread));
    benchmark::DoNotOptimize(palette);
  }
}
BENCHMARK(BM_GeneratePalette);

// The floor for generation: the chain of draws alone, as many as a palette
// takes on average over the same seeds.
void BM_BareDraws(benchmark::State& state) {
  const int draws = meanDrawsPerPalette();
  state.counters["draws"] = draws;
  std::uint32_t i = 0;
  for (auto _ : state) {
    RandomSource random(kFirstSeed + (i++ % kSeedSpread));
    int sum = 0;
    for (int d = 0; d < draws; ++d) {
      sum += random.draw();
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_BareDraws);

template <typename Bytes>
void BM_Encode(benchmark::State& state, Bytes (*encode)(const Palette&)) {
  Palette palette;
  generatePalette(palette, kFirstSeed);
  for (auto _ : state) {
    benchmark::DoNotOptimize(palette);
    benchmark::DoNotOptimize(encode(palette));
  }
}
BENCHMARK_CAPTURE(BM_Encode, ActFile, &pal256::encodeActFile);
BENCHMARK_CAPTURE(BM_Encode, PcxSwatch, &pal256::encodePcxSwatch);

// What the browser page's core does for each second it shows: the palette
// and both files' bytes (bench/web_bench.mjs times the same in WebAssembly).
void BM_MakeBothFiles(benchmark::State& state) {
  std::uint32_t i = 0;
  for (auto _ : state) {
    Palette palette;
    generatePalette(palette, kFirstSeed + (i++ % kSeedSpread));
    benchmark::DoNotOptimize(pal256::encodeActFile(palette));
    benchmark::DoNotOptimize(pal256::encodePcxSwatch(palette));
  }
}
BENCHMARK(BM_MakeBothFiles);

}  // namespace

BENCHMARK_MAIN();
