// Deflate's one match finder, for every PNG pal256 writes: bytes in rows of
// `stride`, coded with the fixed Huffman codes (zlib_stream.h). At each byte
// the longest of these copies is taken, the nearest of equal ones: a run of
// one byte (distance 1), the row above (distance `stride`), and, with a
// HashChain, the last kChainDepth places where the same three bytes began
// within the window; a byte none of them covers three long is a literal.
//
// `Bytes` is anything with size() and operator[] giving a byte: the
// palette's image works its rows out byte by byte, a picture's are laid out
// in memory (ByteSpan).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "deflate/zlib_stream.h"

namespace pal256 {

/// Bytes in memory.
struct ByteSpan {
  const std::uint8_t* data;
  std::size_t length;

  [[nodiscard]] std::size_t size() const { return length; }
  std::uint8_t operator[](std::size_t at) const { return data[at]; }
};

/// How many bytes from `at` repeat those `distance` before, up to
/// kDeflateMatchMax.
template <typename Bytes>
std::size_t matchLength(const Bytes& bytes, std::size_t at,
                        std::size_t distance) {
  const std::size_t most = std::min(kDeflateMatchMax, bytes.size() - at);
  std::size_t length = 0;
  while (length < most && bytes[at + length] == bytes[at + length - distance]) {
    ++length;
  }
  return length;
}

/// No places but the run and the row above.
struct NoChain {
  template <typename Bytes>
  void insert(const Bytes& /*bytes*/, std::size_t /*at*/) {}
  template <typename Bytes, typename Consider>
  void forEach(const Bytes& /*bytes*/, std::size_t /*at*/,
               const Consider& /*consider*/) const {}
};

/// The last kChainDepth places where the three bytes at a place began
/// before, nearest first, found by a hash of the three.
class HashChain {
 public:
  HashChain()
      : head_(std::size_t{1} << kHashBits, kNone),
        previous_(kDeflateWindow, kNone) {}

  template <typename Bytes>
  void insert(const Bytes& bytes, std::size_t at) {
    if (at + kDeflateMatchMin <= bytes.size()) {
      const std::uint32_t h = hash(bytes, at);
      previous_[at % kDeflateWindow] = head_[h];
      head_[h] = static_cast<std::int64_t>(at);
    }
  }

  /// Calls `consider(distance)` for each place, nearest first.
  template <typename Bytes, typename Consider>
  void forEach(const Bytes& bytes, std::size_t at,
               const Consider& consider) const {
    if (at + kDeflateMatchMin > bytes.size()) {
      return;
    }
    std::int64_t place = head_[hash(bytes, at)];
    for (int depth = 0; depth < kChainDepth && place != kNone; ++depth) {
      const auto distance = at - static_cast<std::size_t>(place);
      if (distance > kDeflateWindow) {
        return;
      }
      consider(distance);
      place = previous_[static_cast<std::size_t>(place) % kDeflateWindow];
    }
  }

 private:
  static constexpr unsigned kHashBits = 15;
  static constexpr int kChainDepth = 8;
  static constexpr std::int64_t kNone = -1;

  template <typename Bytes>
  static std::uint32_t hash(const Bytes& bytes, std::size_t at) {
    const std::uint32_t three = bytes[at] |
                                (std::uint32_t{bytes[at + 1]} << 8U) |
                                (std::uint32_t{bytes[at + 2]} << 16U);
    return (three * 2654435761U) >> (32U - kHashBits);
  }

  std::vector<std::int64_t> head_;
  std::vector<std::int64_t> previous_;
};

/// Codes `bytes`, a piece at a time, as the header says.
template <typename Bytes, typename Chain = NoChain>
class Deflater {
 public:
  Deflater(const Bytes& bytes, std::size_t stride)
      : bytes_(bytes), stride_(stride) {}

  /// Codes the bytes from where the last call stopped to at least `until`
  /// (a copy may reach past it); returns whether all are coded.
  template <typename Out>
  bool code(BitWriter<Out>& out, std::size_t until) {
    while (at_ < bytes_.size() && at_ < until) {
      best_ = 0;
      bestDistance_ = 0;
      consider(1);
      consider(stride_);
      chain_.forEach(bytes_, at_,
                     [this](std::size_t distance) { consider(distance); });
      const std::size_t length = best_ >= kDeflateMatchMin ? best_ : 1;
      if (length >= kDeflateMatchMin) {
        fixedMatch(out, length, bestDistance_);
      } else {
        fixedSymbol(out, bytes_[at_]);
      }
      for (std::size_t i = 0; i < length; ++i) {
        chain_.insert(bytes_, at_ + i);
      }
      at_ += length;
    }
    return at_ >= bytes_.size();
  }

 private:
  void consider(std::size_t distance) {
    if (distance == 0 || distance > at_ || distance > kDeflateWindow) {
      return;
    }
    const std::size_t length = matchLength(bytes_, at_, distance);
    if (length > best_ || (length == best_ && distance < bestDistance_)) {
      best_ = length;
      bestDistance_ = distance;
    }
  }

  Bytes bytes_;
  std::size_t stride_;
  Chain chain_;
  std::size_t at_ = 0;
  std::size_t best_ = 0;
  std::size_t bestDistance_ = 0;
};

}  // namespace pal256
