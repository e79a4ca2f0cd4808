#include "formats/palette_png.h"

#include <algorithm>
#include <vector>

#include "deflate/deflater.h"
#include "formats/png_writer.h"
#include "palette/palette_parts.h"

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

// The ramps view's rows as the stream holds them: a filter byte (0), then
// for each pixel the index of the entry whose square it is in, or 255 for
// the background past a part's end. A row of squares a part of the
// palette (palette_parts.h), but for entries no ramp holds.
class RampRows {
 public:
  explicit RampRows(const std::vector<PalettePart>& parts) : parts_(&parts) {}

  [[nodiscard]] bool fits() const {
    return std::all_of(parts_->begin(), parts_->end(),
                       [](const PalettePart& part) {
                         return part.end - part.first <= kEntriesPerRow;
                       });
  }
  static std::uint32_t width() { return kEntriesPerRow * kRampsPngScale; }
  [[nodiscard]] std::uint32_t height() const {
    return static_cast<std::uint32_t>(parts_->size()) * kRampsPngScale;
  }
  static std::size_t stride() { return width() + 1U; }
  [[nodiscard]] std::size_t size() const { return height() * stride(); }
  std::uint8_t operator[](std::size_t at) const {
    const std::size_t x = at % stride();
    if (x == 0) {
      return 0;  // no filter
    }
    const PalettePart& part = (*parts_)[at / stride() / kRampsPngScale];
    const std::size_t entry = part.first + (x - 1) / kRampsPngScale;
    if (entry >= part.end) {
      return kBackground;
    }
    return static_cast<std::uint8_t>(entry == kBackground ? kFirstTailEntry
                                                          : entry);
  }

 private:
  static constexpr std::size_t kBackground = 255;
  const std::vector<PalettePart>* parts_;
};

}  // namespace

std::vector<std::uint8_t> encodeRampsPng(const Palette& palette,
                                         const RampTable& ramps,
                                         PaletteEntry background) {
  std::vector<PalettePart> parts = paletteParts(ramps);
  parts.erase(std::remove_if(parts.begin(), parts.end(),
                             [](const PalettePart& part) {
                               return part.kind == PalettePart::Kind::kNoRamp;
                             }),
              parts.end());
  const RampRows rows(parts);
  if (!rows.fits()) {
    return {};
  }
  Palette shown = palette;
  shown.entries[kPaletteSize - 1] = background;
  // Fixed codes take at most 9 bits a byte, and the chunks a few hundred.
  std::vector<std::uint8_t> png(rows.size() * 9 / 8 + 2048);
  ByteWriter out(png.data(), png.size());
  BitWriter<ByteWriter> bits(out);
  const std::size_t lengthAt =
      startPng(out, bits, RampRows::width(), rows.height(), shown, false);
  Deflater<RampRows> deflater(rows, RampRows::stride());
  (void)deflater.code(bits, rows.size());
  Adler32 adler;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    adler.add(rows[i]);
  }
  finishPng(out, bits, adler.value(), lengthAt);
  png.resize(out.fits() ? out.at() : 0);
  return png;
}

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
