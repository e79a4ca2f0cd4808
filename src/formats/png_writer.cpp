#include "formats/png_writer.h"

#include <algorithm>

namespace pal256 {
namespace {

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

// Once a file: kept small rather than quick ([[gnu::cold]]).
[[gnu::cold]] std::size_t startPng(ByteWriter& out, BitWriter<ByteWriter>& bits,
                                   std::uint32_t width, std::uint32_t height,
                                   const Palette& palette,
                                   bool transparentZero) {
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
  const std::size_t lengthAt = out.at();
  out.u32be(0);
  for (const char letter : {'I', 'D', 'A', 'T'}) {
    out.byte(static_cast<std::uint8_t>(letter));
  }
  out.byte(0x78);   // deflate, 32 KiB window
  out.byte(0x01);   // no dictionary, fastest; header % 31 == 0
  bits.bits(1, 1);  // the final block
  bits.bits(1, 2);  // fixed Huffman codes
  return lengthAt;
}

[[gnu::cold]] void finishPng(ByteWriter& out, BitWriter<ByteWriter>& bits,
                             std::uint32_t adler, std::size_t lengthAt,
                             std::size_t crcAt, std::uint32_t crc) {
  fixedSymbol(bits, 256);  // end of block
  bits.flush();
  out.u32be(adler);
  const std::size_t typeAt = lengthAt + 4;
  out.u32beAt(lengthAt, static_cast<std::uint32_t>(out.at() - typeAt - 4));
  crcAt = std::max(crcAt, typeAt);
  out.u32be(out.fits() ? crc32(out.from(crcAt), out.at() - crcAt, crc) : 0);
  chunk(out, "IEND", 0, [] {});
}

}  // namespace pal256
