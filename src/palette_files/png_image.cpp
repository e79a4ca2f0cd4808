#include "palette_files/png_image.h"

#include <algorithm>
#include <cstdint>
#include <memory>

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
// `stride` bytes), fixed-Huffman coded, a piece at a time. At each byte
// the longest of these copies is taken, the nearest of equal ones: a run of
// one index, the row above, and the last kChainDepth places where the same
// three bytes began within the window; a byte none of them covers three
// long is a literal.
class PictureDeflater {
 public:
  PictureDeflater(const std::uint8_t* data, std::size_t size,
                  std::size_t stride)
      : data_(data),
        size_(size),
        stride_(stride),
        head_(std::size_t{1} << kHashBits, kNone),
        previous_(kDeflateWindow, kNone) {}

  // Codes the bytes from where the last call stopped to at least `until`
  // (a copy may reach past it); returns whether all are coded.
  bool code(BitWriter<ByteWriter>& out, std::size_t until) {
    for (; at_ < size_ && at_ < until;) {
      best_ = 0;
      bestDistance_ = 0;
      consider(1);
      consider(stride_);
      if (at_ + kDeflateMatchMin <= size_) {
        std::int64_t place = head_[hash(at_)];
        for (int depth = 0; depth < kChainDepth && place != kNone; ++depth) {
          const auto distance = at_ - static_cast<std::size_t>(place);
          if (distance > kDeflateWindow) {
            break;
          }
          consider(distance);
          place = previous_[static_cast<std::size_t>(place) % kDeflateWindow];
        }
      }
      const std::size_t length = best_ >= kDeflateMatchMin ? best_ : 1;
      if (length >= kDeflateMatchMin) {
        fixedMatch(out, length, bestDistance_);
      } else {
        fixedSymbol(out, data_[at_]);
      }
      for (std::size_t i = 0; i < length; ++i) {
        insert(at_ + i);
      }
      at_ += length;
    }
    return at_ >= size_;
  }

 private:
  static constexpr unsigned kHashBits = 15;
  static constexpr int kChainDepth = 8;
  static constexpr std::int64_t kNone = -1;

  [[nodiscard]] std::uint32_t hash(std::size_t at) const {
    const std::uint32_t three = data_[at] |
                                (std::uint32_t{data_[at + 1]} << 8U) |
                                (std::uint32_t{data_[at + 2]} << 16U);
    return (three * 2654435761U) >> (32U - kHashBits);
  }
  void insert(std::size_t at) {
    if (at + kDeflateMatchMin <= size_) {
      const std::uint32_t h = hash(at);
      previous_[at % kDeflateWindow] = head_[h];
      head_[h] = static_cast<std::int64_t>(at);
    }
  }
  void consider(std::size_t distance) {
    if (distance == 0 || distance > at_ || distance > kDeflateWindow) {
      return;
    }
    const std::size_t length = matchLength(data_, size_, at_, distance);
    if (length > best_ || (length == best_ && distance < bestDistance_)) {
      best_ = length;
      bestDistance_ = distance;
    }
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t stride_;
  std::vector<std::int64_t> head_;
  std::vector<std::int64_t> previous_;
  std::size_t at_ = 0;
  std::size_t best_ = 0;
  std::size_t bestDistance_ = 0;
};

// An 8-bit indexed PNG of `width` x `height` pixels whose palette is
// `palette`, entry 0 transparent when `transparentZero`, up to its one
// deflate block's first symbol: the signature, IHDR, PLTE, tRNS when
// asked, IDAT's length (0 until finishPng), its type, the zlib header and
// the block's header. Returns where IDAT's length is.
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

// Ends what startPng began once the rows' symbols are written: the end of
// the block, the rows' Adler-32, IDAT's length and CRC, and IEND. `crc` is
// the CRC of IDAT's bytes before `crcAt`.
[[gnu::cold]] void finishPng(ByteWriter& out, BitWriter<ByteWriter>& bits,
                             std::uint32_t adler, std::size_t lengthAt,
                             std::size_t crcAt = 0, std::uint32_t crc = 0) {
  fixedSymbol(bits, 256);  // end of block
  bits.flush();
  out.u32be(adler);
  const std::size_t typeAt = lengthAt + 4;
  out.u32beAt(lengthAt, static_cast<std::uint32_t>(out.at() - typeAt - 4));
  crcAt = std::max(crcAt, typeAt);
  out.u32be(out.fits() ? crc32(out.from(crcAt), out.at() - crcAt, crc) : 0);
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
  BitWriter<ByteWriter> bits(out);
  const std::size_t lengthAt =
      startPng(out, bits, rows.side(), rows.side(), palette, false);
  deflate(bits, rows);
  finishPng(out, bits, adler32(rows), lengthAt);
  png.size = out.fits() ? out.at() : 0;
  return png;
}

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
        deflater(rows.get(), size, width + 1) {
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
  PictureDeflater deflater;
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
