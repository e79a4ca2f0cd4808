#include "picture/picture_png.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "deflate/deflater.h"
#include "formats/png_writer.h"

namespace pal256 {

// The rows are laid out (each its filter byte, 0, and its indices) only
// shortly before they are coded, and the CRC is carried along, so that no
// piece of the work goes over the whole picture at once.
struct PicturePngWriter::State {
  State(const Palette& palette, const IndexedPicture& picture)
      : indices(picture.indices),
        width(picture.width),
        size((width + 1) * picture.height),
        rows(new std::uint8_t[size]),
        // At most 9 bits a byte, and the chunks around the stream.
        capacity(size + size / 8 + 1024),
        png(new std::uint8_t[capacity]),
        out(png.get(), capacity),
        bits(out),
        deflater(ByteSpan{rows.get(), size}, width + 1) {
    lengthAt = startPng(out, bits, picture.width, picture.height, palette,
                        picture.transparentZero);
    crcAt = lengthAt + 4;
  }

  // Lays out whole rows until `until` bytes of them are there.
  void layOut(std::size_t until) {
    for (; laidOut < std::min(until, size); laidOut += width + 1) {
      const std::size_t y = laidOut / (width + 1);
      rows[laidOut] = 0;  // no filter
      std::copy_n(indices + y * width, width, &rows[laidOut + 1]);
    }
  }

  const std::uint8_t* indices;
  std::size_t width;
  std::size_t size;  // of the rows
  std::unique_ptr<std::uint8_t[]> rows;
  std::size_t capacity;
  std::unique_ptr<std::uint8_t[]> png;
  ByteWriter out;
  BitWriter<ByteWriter> bits;
  Deflater<ByteSpan, HashChain> deflater;
  Adler32 adler;
  std::size_t laidOut = 0;
  std::size_t coded = 0;  // how many of the rows' bytes are coded
  std::size_t lengthAt = 0;
  std::size_t crcAt = 0;  // how far IDAT's CRC has gone
  std::uint32_t crc = 0;
  std::vector<std::uint8_t> file;  // once whole
};

PicturePngWriter::PicturePngWriter(const Palette& palette,
                                   const IndexedPicture& picture) {
  if (picture.width > 0 && picture.height > 0 && picture.width <= kPngMaxSide &&
      picture.height <= kPngMaxSide) {
    state_ = std::make_unique<State>(palette, picture);
  }
}

PicturePngWriter::~PicturePngWriter() = default;

bool PicturePngWriter::write(std::size_t budget) {
  if (!state_ || state_->lengthAt == 0) {
    return true;  // nothing to write, or written
  }
  State& s = *state_;
  const std::size_t until = s.coded + std::min(budget, s.size - s.coded);
  // A copy may look this far past where it starts.
  s.layOut(until + kDeflateMatchMax + kDeflateMatchMin);
  const bool coded = s.deflater.code(s.bits, until);
  for (; s.coded < until; ++s.coded) {
    s.adler.add(s.rows[s.coded]);
  }
  if (s.out.fits()) {
    s.crc = crc32(s.out.from(s.crcAt), s.out.at() - s.crcAt, s.crc);
    s.crcAt = s.out.at();
  }
  if (!coded) {
    return false;
  }
  for (; s.coded < s.size; ++s.coded) {
    s.adler.add(s.rows[s.coded]);
  }
  finishPng(s.out, s.bits, s.adler.value(), s.lengthAt, s.crcAt, s.crc);
  if (s.out.fits()) {
    s.file.assign(s.png.get(), s.png.get() + s.out.at());
  }
  s.rows.reset();
  s.png.reset();
  s.lengthAt = 0;
  return true;
}

std::vector<std::uint8_t> PicturePngWriter::take() {
  std::vector<std::uint8_t> png;
  if (state_ && state_->lengthAt == 0) {
    png.swap(state_->file);
  }
  return png;
}

std::vector<std::uint8_t> encodePicturePng(const Palette& palette,
                                           const IndexedPicture& picture) {
  PicturePngWriter writer(palette, picture);
  while (!writer.write(SIZE_MAX)) {
  }
  return writer.take();
}

}  // namespace pal256
