#include "palette_files/png_image.h"

#include <algorithm>

#include "palette_files/zlib_stream.h"

namespace pal256 {
namespace {

constexpr int kEntriesPerRow = 16;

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
// room given; a file that would not fit is caught by fits().
class ByteWriter {
 public:
  ByteWriter(std::uint8_t* data, std::size_t capacity)
      : data_(data), capacity_(capacity) {}

  void byte(std::uint32_t value) {
    if (size_ < capacity_) {
      data_[size_] = static_cast<std::uint8_t>(value & 0xFFU);
    }
    ++size_;  // past the room: caught by fits()
  }
  void u32be(std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
      byte(value >> static_cast<unsigned>(shift));
    }
  }
  // Writes `value` over the four bytes at `at`, written before.
  void u32beAt(std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4 && fits(); ++i) {
      data_[at + i] = static_cast<std::uint8_t>(value >> (24U - 8U * i));
    }
  }
  [[nodiscard]] bool fits() const { return size_ <= capacity_; }
  [[nodiscard]] std::size_t at() const { return size_; }
  [[nodiscard]] const std::uint8_t* from(std::size_t at) const {
    return data_ + at;
  }

 private:
  std::uint8_t* data_;
  std::size_t capacity_;
  std::size_t size_ = 0;
};

// How many bytes from `at` repeat those `distance` before, up to
// kDeflateMatchMax.
std::size_t matchLength(const Rows& rows, std::size_t at,
                        std::size_t distance) {
  if (distance > at) {
    return 0;
  }
  std::size_t length = 0;
  while (length < kDeflateMatchMax && at + length < rows.size() &&
         rows[at + length] == rows[at + length - distance]) {
    ++length;
  }
  return length;
}

// The symbols of `rows`, fixed-Huffman coded.
void deflate(BitWriter<ByteWriter>& out, const Rows& rows) {
  for (std::size_t at = 0; at < rows.size();) {
    const std::size_t run = matchLength(rows, at, 1);
    const std::size_t above = matchLength(rows, at, rows.stride());
    const std::size_t length = std::max(run, above);
    if (length >= kDeflateMatchMin) {
      fixedMatch(out, length, run >= above ? 1 : rows.stride());
      at += length;
    } else {
      fixedSymbol(out, rows[at]);
      ++at;
    }
  }
}

std::uint32_t adler32(const Rows& rows) {
  Adler32 adler;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    adler.add(rows[i]);
  }
  return adler.value();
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

// How many bytes from `at` repeat those `distance` before, up to
// kDeflateMatchMax.
std::size_t matchLength(const std::uint8_t* data, std::size_t size,
                        std::size_t at, std::size_t distance) {
  const std::size_t most = std::min(kDeflateMatchMax, size - at);
  std::size_t length = 0;
  while (length < most && data[at + length] == data[at + length - distance]) {
    ++length;
  }
  return length;
}

// The symbols of a picture's rows (each its filter byte and its indices,
// `stride` bytes), fixed-Huffman coded. At each byte the longest of these
// copies is taken, the nearest of equal ones: a run of one index, the row
// above, and the last kChainDepth places where the same three bytes began
// within the window; a byte none of them covers three long is a literal.
void deflatePicture(BitWriter<ByteWriter>& out, const std::uint8_t* data,
                    std::size_t size, std::size_t stride) {
  constexpr unsigned kHashBits = 15;
  constexpr int kChainDepth = 8;
  constexpr std::int64_t kNone = -1;
  std::vector<std::int64_t> head(std::size_t{1} << kHashBits, kNone);
  std::vector<std::int64_t> previous(kDeflateWindow, kNone);
  const auto hash = [&](std::size_t at) {
    const std::uint32_t three = data[at] | (std::uint32_t{data[at + 1]} << 8U) |
                                (std::uint32_t{data[at + 2]} << 16U);
    return (three * 2654435761U) >> (32U - kHashBits);
  };
  const auto insert = [&](std::size_t at) {
    if (at + kDeflateMatchMin <= size) {
      const std::uint32_t h = hash(at);
      previous[at % kDeflateWindow] = head[h];
      head[h] = static_cast<std::int64_t>(at);
    }
  };
  for (std::size_t at = 0; at < size;) {
    std::size_t best = 0;
    std::size_t bestDistance = 0;
    const auto consider = [&](std::size_t distance) {
      if (distance == 0 || distance > at || distance > kDeflateWindow) {
        return;
      }
      const std::size_t length = matchLength(data, size, at, distance);
      if (length > best || (length == best && distance < bestDistance)) {
        best = length;
        bestDistance = distance;
      }
    };
    consider(1);
    consider(stride);
    if (at + kDeflateMatchMin <= size) {
      std::int64_t place = head[hash(at)];
      for (int depth = 0; depth < kChainDepth && place != kNone; ++depth) {
        const auto distance = at - static_cast<std::size_t>(place);
        if (distance > kDeflateWindow) {
          break;
        }
        consider(distance);
        place = previous[static_cast<std::size_t>(place) % kDeflateWindow];
      }
    }
    const std::size_t length = best >= kDeflateMatchMin ? best : 1;
    if (length >= kDeflateMatchMin) {
      fixedMatch(out, length, bestDistance);
    } else {
      fixedSymbol(out, data[at]);
    }
    for (std::size_t i = 0; i < length; ++i) {
      insert(at + i);
    }
    at += length;
  }
}

// An 8-bit indexed PNG of `width` x `height` pixels whose palette is
// `palette`, entry 0 transparent when `transparentZero`; `deflateRows`
// writes the one deflate block of the rows and returns their Adler-32.
template <typename DeflateRows>
void writeIndexedPng(ByteWriter& out, std::uint32_t width, std::uint32_t height,
                     const Palette& palette, bool transparentZero,
                     const DeflateRows& deflateRows) {
  constexpr std::uint8_t kSignature[] = {0x89, 'P',  'N',  'G',
                                         0x0D, 0x0A, 0x1A, 0x0A};
  for (const std::uint8_t byte : kSignature) {
    out.byte(byte);
  }
  chunk(out, "IHDR", 13, [&] {
    out.u32be(width);
    out.u32be(height);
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
  if (transparentZero) {
    // Alpha of entry 0 alone; the entries after it stay opaque.
    chunk(out, "tRNS", 1, [&] { out.byte(0); });
  }
  // The stream's length is known once it is written: its field is filled
  // in after.
  const std::size_t lengthAt = out.at();
  chunk(out, "IDAT", 0, [&] {
    const std::size_t start = out.at();
    out.byte(0x78);  // deflate, 32 KiB window
    out.byte(0x01);  // no dictionary, fastest; header % 31 == 0
    BitWriter<ByteWriter> bits(out);
    bits.bits(1, 1);  // the final block
    bits.bits(1, 2);  // fixed Huffman codes
    const std::uint32_t adler = deflateRows(bits);
    fixedSymbol(bits, 256);  // end of block
    bits.flush();
    out.u32be(adler);
    out.u32beAt(lengthAt, static_cast<std::uint32_t>(out.at() - start));
  });
  chunk(out, "IEND", 0, [] {});
}

}  // namespace

PngBytes encodePalettePng(const Palette& palette, int scale) {
  PngBytes png;
  if (scale != kPngSmallScale && scale != kPngLargeScale) {
    return png;
  }
  const Rows rows(scale);
  ByteWriter out(png.bytes.data(), png.bytes.size());
  writeIndexedPng(out, rows.side(), rows.side(), palette, false,
                  [&](BitWriter<ByteWriter>& bits) {
                    deflate(bits, rows);
                    return adler32(rows);
                  });
  png.size = out.fits() ? out.at() : 0;
  return png;
}

std::vector<std::uint8_t> encodePicturePng(const Palette& palette,
                                           const IndexedPicture& picture) {
  std::vector<std::uint8_t> png;
  if (picture.width == 0 || picture.height == 0 ||
      picture.width > kPngMaxSide || picture.height > kPngMaxSide) {
    return png;
  }
  const std::size_t width = picture.width;
  const std::size_t stride = width + 1;
  std::vector<std::uint8_t> rows(stride * picture.height);
  for (std::size_t y = 0; y < picture.height; ++y) {
    rows[y * stride] = 0;  // no filter
    std::copy_n(picture.indices + y * width, width, &rows[y * stride + 1]);
  }
  // At most 9 bits a byte, and the chunks around the stream.
  png.resize(rows.size() + rows.size() / 8 + 1024);
  ByteWriter out(png.data(), png.size());
  writeIndexedPng(out, picture.width, picture.height, palette,
                  picture.transparentZero, [&](BitWriter<ByteWriter>& bits) {
                    deflatePicture(bits, rows.data(), rows.size(), stride);
                    Adler32 adler;
                    for (const std::uint8_t byte : rows) {
                      adler.add(byte);
                    }
                    return adler.value();
                  });
  png.resize(out.fits() ? out.at() : 0);
  return png;
}

}  // namespace pal256
