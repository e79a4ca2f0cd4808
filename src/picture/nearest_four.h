// The nearest of up to four candidate entries to a colour, the step of the
// nearest search that most pixels of a photo end in: four distances side
// by side, as SIMD does them where the CPU has four 32-bit lanes that
// multiply (WebAssembly SIMD128, AArch64's NEON), and as a plain loop
// everywhere else. Both give the same answer; the plain one stays
// compiled everywhere, for the tests to hold the other to it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#define PAL256_FOUR_LANES 1
#elif defined(__aarch64__) && defined(__ARM_NEON)
#include <arm_neon.h>
#define PAL256_FOUR_LANES 1
#else
#define PAL256_FOUR_LANES 0
#endif

namespace pal256 {

/// An entry with its colour, as the nearest search keeps it.
struct NearestCandidate {
  std::uint8_t r;
  std::uint8_t g;
  std::uint8_t b;
  std::uint8_t index;
};

/// Two to four entries, the list padded with its first: each channel times
/// 512, and the key (R^2 + G^2 + B^2) * 256 + index, so that
/// key - (r * R + g * G + b * B) * 512 is (distance - r^2 - g^2 - b^2) *
/// 256 + index: the least of those is the nearest entry, the lowest index
/// of equally near ones, in its low byte.
struct alignas(16) FourCandidates {
  std::int32_t r[4];
  std::int32_t g[4];
  std::int32_t b[4];
  std::int32_t key[4];
};

/// The record of the `count` (1 to 4) candidates from `first`, padded with
/// the first.
[[nodiscard]] inline FourCandidates fourOf(const NearestCandidate* first,
                                           std::size_t count) {
  FourCandidates four{};
  for (std::size_t i = 0; i < 4; ++i) {
    const NearestCandidate& c = first[i < count ? i : 0];
    four.r[i] = c.r * 512;
    four.g[i] = c.g * 512;
    four.b[i] = c.b * 512;
    four.key[i] = (c.r * c.r + c.g * c.g + c.b * c.b) * 256 + c.index;
  }
  return four;
}

/// The least key less the products, one entry at a time.
[[nodiscard]] inline std::int32_t leastOfFourPlain(const FourCandidates& four,
                                                   int r, int g, int b) {
  std::int32_t least =
      four.key[0] - (r * four.r[0] + g * four.g[0] + b * four.b[0]);
  for (int i = 1; i < 4; ++i) {
    least = std::min(
        least, four.key[i] - (r * four.r[i] + g * four.g[i] + b * four.b[i]));
  }
  return least;
}

/// The same, the four at once where the CPU can.
[[nodiscard]] [[gnu::always_inline]] inline std::int32_t leastOfFour(
    const FourCandidates& four, int r, int g, int b) {
#if defined(__wasm_simd128__)
  const v128_t products = wasm_i32x4_add(
      wasm_i32x4_add(
          wasm_i32x4_mul(wasm_i32x4_splat(r), wasm_v128_load(four.r)),
          wasm_i32x4_mul(wasm_i32x4_splat(g), wasm_v128_load(four.g))),
      wasm_i32x4_mul(wasm_i32x4_splat(b), wasm_v128_load(four.b)));
  v128_t least = wasm_i32x4_sub(wasm_v128_load(four.key), products);
  least = wasm_i32x4_min(least, wasm_i32x4_shuffle(least, least, 2, 3, 0, 1));
  least = wasm_i32x4_min(least, wasm_i32x4_shuffle(least, least, 1, 0, 3, 2));
  return wasm_i32x4_extract_lane(least, 0);
#elif PAL256_FOUR_LANES
  int32x4_t products = vmulq_n_s32(vld1q_s32(four.r), r);
  products = vmlaq_n_s32(products, vld1q_s32(four.g), g);
  products = vmlaq_n_s32(products, vld1q_s32(four.b), b);
  return vminvq_s32(vsubq_s32(vld1q_s32(four.key), products));
#else
  return leastOfFourPlain(four, r, g, b);
#endif
}

}  // namespace pal256
