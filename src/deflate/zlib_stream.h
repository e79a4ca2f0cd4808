// What both PNG writers share: deflate's bit packing and fixed Huffman codes
// (RFC 1951), and the two checksums, Adler-32 (zlib, RFC 1950) and CRC-32
// (PNG's chunks). Every stream pal256 writes is one final block with the
// fixed codes, so the same rows give the same bytes on every system.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace pal256 {

inline constexpr std::size_t kDeflateMatchMin = 3;
inline constexpr std::size_t kDeflateMatchMax = 258;
inline constexpr std::size_t kDeflateWindow = 32768;

/// Deflate's bits into `Out` (anything with `byte(std::uint32_t)`): each
/// field least significant bit first, packed from the low end of each byte;
/// a Huffman code goes in from its first bit.
template <typename Out>
class BitWriter {
 public:
  explicit BitWriter(Out& out) : out_(out) {}

  void bits(std::uint32_t value, unsigned count) {
    pending_ |= std::uint64_t{value & ((1U << count) - 1U)} << used_;
    used_ += count;
    while (used_ >= 8) {
      out_.byte(static_cast<std::uint32_t>(pending_ & 0xFFU));
      pending_ >>= 8U;
      used_ -= 8;
    }
  }
  void code(std::uint32_t value, unsigned length) {
    std::uint32_t reversed = 0;
    for (unsigned i = 0; i < length; ++i) {
      reversed = (reversed << 1U) | ((value >> i) & 1U);
    }
    bits(reversed, length);
  }
  /// Pads the last byte with zero bits.
  void flush() {
    if (used_ > 0) {
      out_.byte(static_cast<std::uint32_t>(pending_ & 0xFFU));
      pending_ = 0;
      used_ = 0;
    }
  }

 private:
  Out& out_;
  std::uint64_t pending_ = 0;
  unsigned used_ = 0;
};

/// The fixed Huffman code of a literal or length symbol (RFC 1951, 3.2.6).
template <typename Out>
void fixedSymbol(BitWriter<Out>& out, std::uint32_t value) {
  if (value < 144) {
    out.code(0x30 + value, 8);
  } else if (value < 256) {
    out.code(0x190 + value - 144, 9);
  } else if (value < 280) {
    out.code(value - 256, 7);
  } else {
    out.code(0xC0 + value - 280, 8);
  }
}

namespace deflate_codes {
// Lengths 3..258 and distances 1..32768: each code's first value and its
// number of extra bits (RFC 1951, 3.2.5).
inline constexpr std::uint16_t kLengthBase[] = {
    3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
inline constexpr std::uint8_t kLengthExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1,
                                                1, 1, 2, 2, 2, 2, 3, 3, 3, 3,
                                                4, 4, 4, 4, 5, 5, 5, 5, 0};
inline constexpr std::uint16_t kDistanceBase[] = {
    1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
    33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
inline constexpr std::uint8_t kDistanceExtra[] = {
    0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
static_assert(std::size(kLengthBase) == 29 && std::size(kLengthExtra) == 29);
static_assert(std::size(kDistanceBase) == 30 &&
              std::size(kDistanceExtra) == 30);

// The code whose range holds `value`: the last base not above it.
template <std::size_t N>
std::size_t codeOf(const std::uint16_t (&bases)[N], std::size_t value) {
  std::size_t code = 0;
  while (code + 1 < N && bases[code + 1] <= value) {
    ++code;
  }
  return code;
}
}  // namespace deflate_codes

/// A copy of `length` (3..258) bytes from `distance` (1..32768) back.
template <typename Out>
void fixedMatch(BitWriter<Out>& out, std::size_t length, std::size_t distance) {
  using namespace deflate_codes;  // NOLINT(google-build-using-namespace)
  const std::size_t lengthCode = codeOf(kLengthBase, length);
  fixedSymbol(out, static_cast<std::uint32_t>(257 + lengthCode));
  out.bits(static_cast<std::uint32_t>(length - kLengthBase[lengthCode]),
           kLengthExtra[lengthCode]);
  const std::size_t distanceCode = codeOf(kDistanceBase, distance);
  out.code(static_cast<std::uint32_t>(distanceCode), 5);
  out.bits(static_cast<std::uint32_t>(distance - kDistanceBase[distanceCode]),
           kDistanceExtra[distanceCode]);
}

/// Adler-32, a byte at a time.
class Adler32 {
 public:
  void add(std::uint32_t byte) {
    a_ += byte;
    b_ += a_;
    // Well below 2^32 - 255 * 5552 either way: reduce before it can wrap.
    if (++pending_ == 5552) {
      reduce();
    }
  }
  [[nodiscard]] std::uint32_t value() {
    reduce();
    return (b_ << 16U) | a_;
  }

 private:
  void reduce() {
    a_ %= kModulus;
    b_ %= kModulus;
    pending_ = 0;
  }
  static constexpr std::uint32_t kModulus = 65521;
  std::uint32_t a_ = 1;
  std::uint32_t b_ = 0;
  unsigned pending_ = 0;
};

/// CRC-32 of `size` bytes (PNG's: reflected, polynomial 0xEDB88320),
/// carried on from `previous`, the CRC of the bytes before them.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size,
                    std::uint32_t previous = 0);

}  // namespace pal256
