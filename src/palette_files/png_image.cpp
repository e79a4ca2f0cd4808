#include "palette_files/png_image.h"

#include <algorithm>
#include <iterator>

namespace pal256 {
namespace {

constexpr int kEntriesPerRow = 16;
constexpr std::size_t kMatchMax = 258;
constexpr std::size_t kMatchMin = 3;

// The image's rows as the stream holds them, each its filter byte (0) and
// then its pixels' indices: worked out byte by byte rather than kept, as
// the larger image's would take 263 KB.
class Rows {
 public:
  explicit Rows(int scale)
      : scale_(static_cast<std::size_t>(scale)),
        side_(kEntriesPerRow * scale_),
        stride_(side_ + 1) {}

  [[nodiscard]] std::size_t stride() const { return stride_; }
  [[nodiscard]] std::size_t size() const { return side_ * stride_; }
  [[nodiscard]] std::uint32_t side() const {
    return static_cast<std::uint32_t>(side_);
  }
  std::uint8_t operator[](std::size_t at) const {
    const std::size_t x = at % stride_;
    if (x == 0) {
      return 0;  // no filter
    }
    const std::size_t row = at / stride_ / scale_;
    return static_cast<std::uint8_t>(row * kEntriesPerRow + (x - 1) / scale_);
  }

 private:
  std::size_t scale_;
  std::size_t side_;
  std::size_t stride_;
};

// Bytes in the order the file keeps them, each write checked against the
// room left; a file that would not fit comes out with no size at all.
class ByteWriter {
 public:
  explicit ByteWriter(PngBytes& out) : out_(out) {}

  void byte(std::uint32_t value) {
    if (out_.size < out_.bytes.size()) {
      out_.bytes[out_.size] = static_cast<std::uint8_t>(value & 0xFFU);
    }
    ++out_.size;  // past the room: caught by fits()
  }
  void u32be(std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
      byte(value >> static_cast<unsigned>(shift));
    }
  }
  [[nodiscard]] bool fits() const { return out_.size <= out_.bytes.size(); }
  [[nodiscard]] std::size_t at() const { return out_.size; }
  [[nodiscard]] const std::uint8_t* from(std::size_t at) const {
    return out_.bytes.data() + at;
  }

 private:
  PngBytes& out_;
};

// Deflate's bits: each field least significant bit first, packed from the
// low end of each byte; a Huffman code goes in from its first bit.
class BitWriter {
 public:
  explicit BitWriter(ByteWriter& out) : out_(out) {}

  void bits(std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) {
      pending_ |= ((value >> static_cast<unsigned>(i)) & 1U) << used_;
      if (++used_ == 8) {
        flush();
      }
    }
  }
  void code(std::uint32_t value, int length) {
    for (int i = length - 1; i >= 0; --i) {
      bits(value >> static_cast<unsigned>(i), 1);
    }
  }
  // Pads the last byte with zero bits.
  void flush() {
    if (used_ > 0) {
      out_.byte(pending_);
      pending_ = 0;
      used_ = 0;
    }
  }

 private:
  ByteWriter& out_;
  std::uint32_t pending_ = 0;
  unsigned used_ = 0;
};

// The fixed Huffman code of a literal or length symbol (RFC 1951, 3.2.6).
void symbol(BitWriter& out, std::uint32_t value) {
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

// Lengths 3..258 and distances 1..32768: each code's first value and its
// number of extra bits (RFC 1951, 3.2.5).
constexpr std::uint16_t kLengthBase[] = {
    3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t kLengthExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1,
                                         1, 1, 2, 2, 2, 2, 3, 3, 3, 3,
                                         4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint16_t kDistanceBase[] = {
    1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
    33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint8_t kDistanceExtra[] = {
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

void match(BitWriter& out, std::size_t length, std::size_t distance) {
  const std::size_t lengthCode = codeOf(kLengthBase, length);
  symbol(out, static_cast<std::uint32_t>(257 + lengthCode));
  out.bits(static_cast<std::uint32_t>(length - kLengthBase[lengthCode]),
           kLengthExtra[lengthCode]);
  const std::size_t distanceCode = codeOf(kDistanceBase, distance);
  out.code(static_cast<std::uint32_t>(distanceCode), 5);
  out.bits(static_cast<std::uint32_t>(distance - kDistanceBase[distanceCode]),
           kDistanceExtra[distanceCode]);
}

// How many bytes from `at` repeat those `distance` before, up to kMatchMax.
std::size_t matchLength(const Rows& rows, std::size_t at,
                        std::size_t distance) {
  if (distance > at) {
    return 0;
  }
  std::size_t length = 0;
  while (length < kMatchMax && at + length < rows.size() &&
         rows[at + length] == rows[at + length - distance]) {
    ++length;
  }
  return length;
}

// One final fixed-Huffman block of `rows`.
void deflate(BitWriter& out, const Rows& rows) {
  out.bits(1, 1);  // the final block
  out.bits(1, 2);  // fixed Huffman codes
  for (std::size_t at = 0; at < rows.size();) {
    const std::size_t run = matchLength(rows, at, 1);
    const std::size_t above = matchLength(rows, at, rows.stride());
    const std::size_t length = std::max(run, above);
    if (length >= kMatchMin) {
      match(out, length, run >= above ? 1 : rows.stride());
      at += length;
    } else {
      symbol(out, rows[at]);
      ++at;
    }
  }
  symbol(out, 256);  // end of block
  out.flush();
}

std::uint32_t adler32(const Rows& rows) {
  constexpr std::uint32_t kModulus = 65521;
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    a = (a + rows[i]) % kModulus;
    b = (b + a) % kModulus;
  }
  return (b << 16U) | a;
}

std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFU;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc >> 1U) ^ (0xEDB88320U & (0U - (crc & 1U)));
    }
  }
  return ~crc;
}

// A chunk: its length, then its type and data as `body` writes them, then
// their CRC.
template <typename Body>
void chunk(ByteWriter& out, const char (&type)[5], std::uint32_t length,
           const Body& body) {
  out.u32be(length);
  const std::size_t start = out.at();
  for (int i = 0; i < 4; ++i) {
    out.byte(static_cast<std::uint8_t>(type[i]));
  }
  body();
  if (out.fits()) {
    out.u32be(crc32(out.from(start), out.at() - start));
  }
}

}  // namespace

PngBytes encodePalettePng(const Palette& palette, int scale) {
  PngBytes png;
  if (scale != kPngSmallScale && scale != kPngLargeScale) {
    return png;
  }
  const Rows rows(scale);

  ByteWriter out(png);
  constexpr std::uint8_t kSignature[] = {0x89, 'P',  'N',  'G',
                                         0x0D, 0x0A, 0x1A, 0x0A};
  for (const std::uint8_t byte : kSignature) {
    out.byte(byte);
  }
  chunk(out, "IHDR", 13, [&] {
    out.u32be(rows.side());
    out.u32be(rows.side());
    // Depth, colour type, compression, filter, interlace.
    constexpr std::uint8_t kFields[] = {8, 3, 0, 0, 0};
    for (const std::uint8_t field : kFields) {
      out.byte(field);
    }
  });
  chunk(out, "PLTE", kPaletteByteSize, [&] {
    for (const PaletteEntry& entry : palette.entries) {
      out.byte(entry.r);
      out.byte(entry.g);
      out.byte(entry.b);
    }
  });
  // The stream's length is known once it is written: its field is filled
  // in after.
  const std::size_t lengthAt = out.at();
  chunk(out, "IDAT", 0, [&] {
    const std::size_t start = out.at();
    out.byte(0x78);  // deflate, 32 KiB window
    out.byte(0x01);  // no dictionary, fastest; header % 31 == 0
    BitWriter bits(out);
    deflate(bits, rows);
    out.u32be(adler32(rows));
    const auto length = static_cast<std::uint32_t>(out.at() - start);
    if (out.fits()) {
      for (int i = 0; i < 4; ++i) {
        png.bytes[lengthAt + static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(length >>
                                      (24U - 8U * static_cast<unsigned>(i)));
      }
    }
  });
  chunk(out, "IEND", 0, [] {});
  if (!out.fits()) {
    png.size = 0;
  }
  return png;
}

}  // namespace pal256
