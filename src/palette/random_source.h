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

  explicit RandomSource(std::uint32_t seed) : state_(seed) {}

  /// Sets the state to `seed`, restarting the sequence.
  void seed(std::uint32_t seed) { state_ = seed; }

  /// Advances the state (modulo 2^32) and returns its bits 16 to 30, a value
  /// from 0 to 32767.
  int draw() {
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int>((state_ >> 16) & 0x7FFFu);
  }

 private:
  std::uint32_t state_;
};

}  // namespace pal256
