// What every PNG pal256 writes shares: the bytes in file order into room of
// a known size, and an 8-bit indexed file laid out up to and from its one
// deflate block. The palette's image (palette_png.h) and a picture's
// (picture/picture_png.h) code their rows in between.
//
//   offset  size      content
//   0       8         signature 89 50 4E 47 0D 0A 1A 0A
//   8       25        IHDR: width, height, bit depth 8, colour type 3
//                     (indexed), compression 0, filter 0, interlace 0
//   33      780       PLTE: the 768 bytes of the ACT file, so that entries
//                     of the same colour keep their own indices
//   813     13        tRNS, only if entry 0 is transparent: one byte, 0
//   then    12 + n    IDAT: one zlib stream of the image's rows
//   then    12        IEND
//
// Each chunk is a 4-byte length, its 4-letter type, its data and the CRC-32
// of type and data, all big-endian. Every row is filter type 0 (none) and
// its pixels' indices. The zlib stream is header 78 01, one final deflate
// block with the fixed Huffman codes, and the Adler-32 of the rows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "deflate/zlib_stream.h"
#include "palette/palette.h"

namespace pal256 {

/// Bytes in the order the file keeps them, each write checked against the
/// room given; a file that would not fit is caught by fits().
class ByteWriter {
 public:
  ByteWriter(std::uint8_t* data, std::size_t capacity)
      : data_(data), capacity_(capacity) {}

  [[gnu::noinline]] void byte(std::uint32_t value) {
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
  /// Writes `value` over the four bytes at `at`, written before.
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

/// An indexed PNG of `width` x `height` pixels whose palette is `palette`,
/// entry 0 transparent when `transparentZero`, up to its one deflate
/// block's first symbol: the signature, IHDR, PLTE, tRNS when asked,
/// IDAT's length (0 until finishPng), its type, the zlib header and the
/// block's header. Returns where IDAT's length is.
std::size_t startPng(ByteWriter& out, BitWriter<ByteWriter>& bits,
                     std::uint32_t width, std::uint32_t height,
                     const Palette& palette, bool transparentZero);

/// Ends what startPng began once the rows' symbols are written: the end of
/// the block, the rows' Adler-32, IDAT's length and CRC, and IEND. `crc` is
/// the CRC of IDAT's bytes before `crcAt`.
void finishPng(ByteWriter& out, BitWriter<ByteWriter>& bits,
               std::uint32_t adler, std::size_t lengthAt, std::size_t crcAt = 0,
               std::uint32_t crc = 0);

}  // namespace pal256
