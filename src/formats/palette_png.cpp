#include "formats/palette_png.h"

#include "deflate/deflater.h"
#include "formats/png_writer.h"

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

std::uint32_t adler32(const Rows& rows) {
  Adler32 adler;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    adler.add(rows[i]);
  }
  return adler.value();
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
  Deflater<Rows> deflater(rows, rows.stride());
  (void)deflater.code(bits, rows.size());
  finishPng(out, bits, adler32(rows), lengthAt);
  png.size = out.fits() ? out.at() : 0;
  return png;
}

}  // namespace pal256
