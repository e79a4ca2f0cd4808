// The random source behind every choice the generator makes.
#pragma once

#include <cstdint>

namespace pal256 {

/// A linear congruential generator with a 32-bit state. Its sequence is part
/// of the output format: the same seed must give the same palette everywhere,
/// so the constants and the bits returned never change.
class RandomSource {
 public:
  /// The largest value `draw` returns.
  static constexpr int kMaxDraw = 0x7FFF;

  /// Two draws taken together, in the order `draw` would return them.
  struct Pair {
    int first;
    int second;
  };

  explicit RandomSource(std::uint32_t seed) : state_(seed) {}

  /// The current state: equal for two sources that started from the same
  /// seed exactly when they have taken the same number of draws.
  [[nodiscard]] std::uint32_t state() const { return state_; }

  /// Advances the state (modulo 2^32) and returns its bits 16 to 30, a value
  /// from 0 to 32767.
  int draw() {
    state_ = state_ * kMultiplier + kIncrement;
    return valueOf(state_);
  }

  /// Skips `count` draws: the same as calling `draw` that many times, in a
  /// few steps (the state after n steps is a^n s + (a^(n-1) + ... + 1) c).
  void discard(std::uint32_t count) {
    std::uint32_t multiplier = 1;
    std::uint32_t increment = 0;
    std::uint32_t stepMultiplier = kMultiplier;  // one step, then 2, 4, ...
    std::uint32_t stepIncrement = kIncrement;
    for (; count > 0; count >>= 1) {
      if ((count & 1u) != 0) {
        multiplier *= stepMultiplier;
        increment = increment * stepMultiplier + stepIncrement;
      }
      stepIncrement = (stepMultiplier + 1u) * stepIncrement;
      stepMultiplier *= stepMultiplier;
    }
    state_ = state_ * multiplier + increment;
  }

  /// Takes the next two draws: the same values as two calls of `draw`, but
  /// the second is computed straight from the current state rather than
  /// from the first, so the two do not wait on each other.
  Pair drawPair() {
    const std::uint32_t first = state_ * kMultiplier + kIncrement;
    state_ = state_ * kMultiplier2 + kIncrement2;
    return {valueOf(first), valueOf(state_)};
  }

 private:
  static constexpr std::uint32_t kMultiplier = 214013u;
  static constexpr std::uint32_t kIncrement = 2531011u;
  // Two steps as one: a(a s + c) + c = a^2 s + (a + 1) c, modulo 2^32.
  static constexpr std::uint32_t kMultiplier2 = kMultiplier * kMultiplier;
  static constexpr std::uint32_t kIncrement2 = (kMultiplier + 1u) * kIncrement;

  static int valueOf(std::uint32_t state) {
    return static_cast<int>((state >> 16) & 0x7FFFu);
  }

  std::uint32_t state_;
};

}  // namespace pal256
