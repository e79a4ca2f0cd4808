// A picture redrawn in a palette: each pixel becomes the index of an entry,
// by one of three methods, each defined exactly in integers so that any
// program can reproduce its indices.
//
// The nearest entry to a colour (r, g, b) is the entry at the least
// (r - R)^2 + (g - G)^2 + (b - B)^2 over entries 1 to 255 (R, G, B), the
// lowest index of those at equal distance.
//
// A pixel whose alpha is below kOpaqueFrom becomes entry 0 whatever the
// method; every other pixel is taken as opaque, its alpha not looked at.
// Entry 0 is the transparent pixels' alone, so that a PNG may make it
// transparent without taking any opaque pixel with it (in every palette
// the generator makes, entries 0 to 10 are black: black stays at 1).
//
// kNearest: each opaque pixel takes the nearest entry to its colour.
//
// kFloydSteinberg: rows top to bottom, each left to right. Every pixel
// carries an error per channel in sixteenths, e (all 0 at first). Its
// target is t = clamp(floor((16 * c + e + 8) / 16), 0, 255) for its channel
// value c; it takes the nearest entry to the targets, and the differences
// d = t - (that entry's channel) pass on: 7d to the pixel to the right,
// 3d below left, 5d below and 1d below right (none past the picture's
// edges). A transparent pixel passes nothing on, and what reached it is
// dropped.
//
// kOrdered: the 8 x 8 Bayer matrix M (kBayer, values 0..63) is laid over
// the picture from its top left corner; a pixel at (x, y) takes the nearest
// entry to clamp(c + floor((2 * M[y mod 8][x mod 8] - 63) / 4), 0, 255) per
// channel: offsets from -16 to 15, the same on all three channels.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "palette/palette.h"
#include "picture/nearest_four.h"

namespace pal256 {

/// An 8-bit indexed picture: `width` x `height` entries of a palette, row
/// by row from the top, each row left to right.
struct IndexedPicture {
  const std::uint8_t* indices = nullptr;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  /// Whether entry 0 stands for transparent pixels.
  bool transparentZero = false;
};

enum class MapMethod : int { kNearest = 0, kFloydSteinberg = 1, kOrdered = 2 };

/// Pixels with less alpha than this are transparent.
inline constexpr std::uint8_t kOpaqueFrom = 128;

/// The largest picture the page takes: 4096 x 4096.
inline constexpr std::uint64_t kMaxPicturePixels = std::uint64_t{4096} * 4096;

/// The ordered method's matrix.
inline constexpr std::uint8_t kBayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};

/// The squared distances from a channel value to the nearest and the
/// farthest level of a slice of 0..255.
struct NearestSpan {
  int nearest;
  int farthest;
};

/// The nearest entry of one palette to any colour (of entries 1 to 255,
/// as the definition above says), found exactly and
/// quickly. RGB space is cut into sub-cells 8 levels a side, each of which
/// keeps the entries that can be nearest to some colour in it, lowest index
/// first: found the first time a colour falls in it, from the list of the
/// cell of 16 levels around it (itself found the first time, from the cell
/// of 32 levels around that). Most sub-cells keep one entry, their answer;
/// one of two to four keeps them in one record, every one of which is
/// looked at for each colour, without a branch.
class NearestEntry {
 public:
  explicit NearestEntry(const Palette& palette);

  // Inlined into the mapping's loops, which it is most of: left to the
  // compiler, a build for size calls it for every pixel. The sub-cells
  // not yet found and the few of many entries are left to a call.
  [[nodiscard]] [[gnu::always_inline]] std::uint8_t operator()(int r, int g,
                                                               int b) {
    const auto at = static_cast<std::size_t>(
        ((r >> kSubCellShift) << (2 * kSubCellBits)) |
        ((g >> kSubCellShift) << kSubCellBits) | (b >> kSubCellShift));
    const std::uint32_t kept = subCells_[at];
    if ((kept & kKindMask) == kOne) {
      return static_cast<std::uint8_t>(kept >> kKindBits);
    }
    if ((kept & kKindMask) == kUpToFour) {
      // The least of distance * 256 + index (less r^2 + g^2 + b^2, the
      // same for all four, which keeps the order and the index): the
      // nearest, the lowest index of equally near ones.
      return static_cast<std::uint8_t>(
          leastOfFour(upToFours_[kept >> kKindBits], r, g, b) & 0xFF);
    }
    return nearestElsewhere(at, r, g, b);
  }

 private:
  // Sub-cells 8 levels a side, 32 an axis; cells 16 a side, 16 an axis;
  // the cells they are found from 32 a side, 8 an axis.
  static constexpr int kSubCellShift = 3;
  static constexpr int kSubCellBits = 8 - kSubCellShift;
  static constexpr int kCellShift = 4;
  static constexpr int kCellBits = 8 - kCellShift;
  // A sub-cell is (what << kKindBits) | kind: not looked at yet; its one
  // entry's index; where its four are in upToFours_; where its list is in
  // manyLists_.
  static constexpr std::uint32_t kKindBits = 2;
  static constexpr std::uint32_t kKindMask = 3;
  static constexpr std::uint32_t kUnknown = 0;
  static constexpr std::uint32_t kOne = 1;
  static constexpr std::uint32_t kUpToFour = 2;
  static constexpr std::uint32_t kMany = 3;
  // A cell is (where its list begins << 9) | how many, or kCellUnknown.
  static constexpr std::uint32_t kCountBits = 9;
  static constexpr std::uint32_t kCountMask = (1U << kCountBits) - 1;
  static constexpr std::uint32_t kCellUnknown = 0xFFFFFFFFU;

  std::uint32_t findSubCell(std::size_t at);
  std::uint32_t findCell(std::size_t at);
  [[nodiscard]] std::uint8_t nearestElsewhere(std::size_t at, int r, int g,
                                              int b);
  [[nodiscard]] std::uint8_t nearestOfMany(std::uint32_t list, int r, int g,
                                           int b) const;

  // The cells of 32 levels, all found at once: where each one's
  // candidates begin in bigCandidates_, and one more for the end.
  std::vector<std::uint32_t> bigBegins_;
  std::vector<NearestCandidate> bigCandidates_;
  std::vector<std::uint32_t> cells_;
  std::vector<NearestCandidate> cellCandidates_;
  std::vector<std::uint32_t> subCells_;
  std::vector<FourCandidates> upToFours_;
  std::vector<std::uint32_t> manyLists_;  // (begin << 9) | count in many_
  std::vector<NearestCandidate> many_;
  std::vector<NearestCandidate> kept_;  // a sub-cell's, being found
  // For each slice of a cut and each channel value, the squared distances
  // to its nearest and farthest level: the sub-cells' and the cells'.
  std::vector<NearestSpan> subCellSpans_;
  std::vector<NearestSpan> cellSpans_;
};

/// Maps a picture of `width` pixels a row, a band of rows at a time, top
/// to bottom: what the page does between frames.
class PictureMapper {
 public:
  PictureMapper(const Palette& palette, MapMethod method, std::uint32_t width);

  /// Maps the next `rows` rows: `rgba` holds their pixels (R, G, B, alpha
  /// a byte each), `indices` takes their entries.
  void mapRows(const std::uint8_t* rgba, std::uint8_t* indices,
               std::uint32_t rows);

  /// Whether a pixel mapped so far was transparent.
  [[nodiscard]] bool anyTransparent() const { return anyTransparent_; }

 private:
  void mapRow(const std::uint8_t* rgba, std::uint8_t* indices);

  Palette palette_;
  NearestEntry nearest_;
  MapMethod method_;
  std::size_t width_;
  std::uint32_t y_ = 0;
  bool anyTransparent_ = false;
  // Floyd-Steinberg's errors in sixteenths, three a pixel with one pixel
  // of margin at each end: the row being mapped and the next.
  std::vector<std::int32_t> errors_;
  std::vector<std::int32_t> nextErrors_;
};

/// Maps a whole picture of `width` x `height` RGBA pixels into `indices`
/// (resized to fit); returns whether any pixel was transparent.
bool mapPicture(const Palette& palette, MapMethod method,
                const std::uint8_t* rgba, std::uint32_t width,
                std::uint32_t height, std::vector<std::uint8_t>& indices);

}  // namespace pal256
