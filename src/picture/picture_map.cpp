#include "picture/picture_map.h"

#include <algorithm>

namespace pal256 {
namespace {

// Candidates for every cell of one cut of the cube.
struct CellLists {
  int perAxis = 1;
  std::vector<std::uint32_t> begins{0};  // one more than there are cells
  std::vector<NearestCandidate> candidates;
};

// The squared distances from each channel value to the nearest and the
// farthest level of each of `perAxis` equal slices of 0..255.
using Span = NearestSpan;
std::vector<Span> spansOf(int perAxis) {
  const int side = 256 / perAxis;
  std::vector<Span> spans;
  spans.reserve(static_cast<std::size_t>(perAxis) * 256);
  for (int slice = 0; slice < perAxis; ++slice) {
    const int low = slice * side;
    const int high = low + side - 1;
    for (int value = 0; value < 256; ++value) {
      const int nearest =
          value < low ? low - value : (value > high ? value - high : 0);
      const int farthest = std::max(value - low, high - value);
      spans.push_back({nearest * nearest, farthest * farthest});
    }
  }
  return spans;
}

// Of the `count` candidates from `first`, those that can be nearest to a
// colour in the cube of `side` levels from `low` (its slices in the cut
// `spans` describes at `rs`, `gs` and `bs`), appended to `out`. An entry
// goes when another is nearer to every colour of the cube: when its least
// distance to the cube exceeds another's greatest, or when the entry of
// the least greatest distance is nearer at every corner (the colours
// nearer to one entry than to another lie on one side of a plane, so the
// corners decide for the whole cube, and per channel the nearer of its two
// ends). One at an equal distance somewhere may tie, and stays.
void keepCandidates(const NearestCandidate* first, std::size_t count,
                    const int (&low)[3], int side, const Span* rs,
                    const Span* gs, const Span* bs,
                    std::vector<NearestCandidate>& out) {
  const NearestCandidate* const end = first + count;
  int leastFarthest = 1 << 30;
  const NearestCandidate* closest = first;
  if (count > 1) {
    for (const NearestCandidate* c = first; c != end; ++c) {
      const int farthest =
          rs[c->r].farthest + gs[c->g].farthest + bs[c->b].farthest;
      if (farthest < leastFarthest) {
        leastFarthest = farthest;
        closest = c;
      }
    }
  }
  const int f[3] = {closest->r, closest->g, closest->b};
  for (const NearestCandidate* c = first; c != end; ++c) {
    if (rs[c->r].nearest + gs[c->g].nearest + bs[c->b].nearest >
        leastFarthest) {
      continue;
    }
    const int e[3] = {c->r, c->g, c->b};
    int margin = 0;  // the least (distance to c) - (distance to closest)
    for (int axis = 0; axis < 3; ++axis) {
      const int ends[2] = {low[axis], low[axis] + side - 1};
      int least = 1 << 30;
      for (const int v : ends) {
        least = std::min(least, (v - e[axis]) * (v - e[axis]) -
                                    (v - f[axis]) * (v - f[axis]));
      }
      margin += least;
    }
    if (c == closest || margin <= 0) {
      out.push_back(*c);
    }
  }
}

// Cuts each cell of `parent` in eight; a cell's nearest entries are among
// its parent's.
CellLists split(const CellLists& parent) {
  CellLists child;
  child.perAxis = parent.perAxis * 2;
  const std::vector<Span> spans = spansOf(child.perAxis);
  const auto cells = static_cast<std::size_t>(child.perAxis) *
                     static_cast<std::size_t>(child.perAxis) *
                     static_cast<std::size_t>(child.perAxis);
  child.begins.assign(cells + 1, 0);
  child.candidates.reserve(parent.candidates.size() * 3);
  const auto parentPerAxis = static_cast<std::size_t>(parent.perAxis);
  const auto childPerAxis = static_cast<std::size_t>(child.perAxis);
  for (int r = 0; r < child.perAxis; ++r) {
    for (int g = 0; g < child.perAxis; ++g) {
      for (int b = 0; b < child.perAxis; ++b) {
        const auto [ur, ug, ub] = std::array<std::size_t, 3>{
            static_cast<std::size_t>(r), static_cast<std::size_t>(g),
            static_cast<std::size_t>(b)};
        const std::size_t parentCell =
            ((ur / 2) * parentPerAxis + ug / 2) * parentPerAxis + ub / 2;
        const std::uint32_t begin = parent.begins[parentCell];
        const int side = 256 / child.perAxis;
        const int low[3] = {r * side, g * side, b * side};
        keepCandidates(parent.candidates.data() + begin,
                       parent.begins[parentCell + 1] - begin, low, side,
                       &spans[ur * 256], &spans[ug * 256], &spans[ub * 256],
                       child.candidates);
        const std::size_t cell = (ur * childPerAxis + ug) * childPerAxis + ub;
        child.begins[cell + 1] =
            static_cast<std::uint32_t>(child.candidates.size());
      }
    }
  }
  return child;
}

// floor(value / 16) without a branch, for |value| < 2^20 (a pixel's
// errors add up to at most 16 * 255 either way): lifted to be positive,
// shifted, lowered again.
int floorSixteenth(int value) {
  constexpr int kLift = 1 << 20;
  return static_cast<int>(static_cast<unsigned>(value + kLift) >> 4U) -
         (kLift >> 4);
}

// The ordered method's offsets, floor((2 * M - 63) / 4), M from kBayer.
struct OrderedOffsets {
  int at[8][8];
};
constexpr OrderedOffsets orderedOffsets() {
  OrderedOffsets offsets{};
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const int value = 2 * kBayer[y][x] - 63;  // odd: never a multiple of 4
      offsets.at[y][x] = value >= 0 ? value / 4 : value / 4 - 1;
    }
  }
  return offsets;
}
constexpr OrderedOffsets kOrderedOffsets = orderedOffsets();
static_assert(kOrderedOffsets.at[0][0] == -16 &&
              kOrderedOffsets.at[7][0] == 15);

int clampChannel(int value) { return std::clamp(value, 0, 255); }

}  // namespace

NearestEntry::NearestEntry(const Palette& palette) {
  // One candidate a colour, its lowest index (from 1: entry 0 is the
  // transparent pixels'): a later entry of the same colour is never nearer.
  CellLists lists;
  const PaletteEntry* const first = &palette.entries[1];
  for (std::size_t i = 1; i < palette.entries.size(); ++i) {
    const PaletteEntry& entry = palette.entries[i];
    if (std::find(first, &entry, entry) == &entry) {
      lists.candidates.push_back(
          {entry.r, entry.g, entry.b, static_cast<std::uint8_t>(i)});
    }
  }
  lists.begins.push_back(static_cast<std::uint32_t>(lists.candidates.size()));
  while (lists.perAxis < (1 << (kCellBits - 1))) {
    lists = split(lists);
  }
  bigBegins_ = std::move(lists.begins);
  bigCandidates_ = std::move(lists.candidates);
  cells_.assign(std::size_t{1} << (3 * kCellBits), kCellUnknown);
  subCells_.assign(std::size_t{1} << (3 * kSubCellBits), kUnknown);
  subCellSpans_ = spansOf(1 << kSubCellBits);
  cellSpans_ = spansOf(1 << kCellBits);
}

std::uint32_t NearestEntry::findCell(std::size_t at) {
  if (cells_[at] != kCellUnknown) {
    return cells_[at];
  }
  constexpr std::size_t kPerAxis = std::size_t{1} << kCellBits;
  const std::size_t r = at >> (2 * kCellBits);
  const std::size_t g = (at >> kCellBits) % kPerAxis;
  const std::size_t b = at % kPerAxis;
  constexpr std::size_t kBigPerAxis = kPerAxis / 2;
  const std::size_t big = ((r / 2) * kBigPerAxis + g / 2) * kBigPerAxis + b / 2;
  const auto begin = static_cast<std::uint32_t>(cellCandidates_.size());
  constexpr int kSide = 1 << kCellShift;
  const int low[3] = {static_cast<int>(r) * kSide, static_cast<int>(g) * kSide,
                      static_cast<int>(b) * kSide};
  keepCandidates(bigCandidates_.data() + bigBegins_[big],
                 bigBegins_[big + 1] - bigBegins_[big], low, kSide,
                 &cellSpans_[r * 256], &cellSpans_[g * 256],
                 &cellSpans_[b * 256], cellCandidates_);
  const auto count = static_cast<std::uint32_t>(cellCandidates_.size()) - begin;
  cells_[at] = (begin << kCountBits) | count;
  return cells_[at];
}

std::uint32_t NearestEntry::findSubCell(std::size_t at) {
  constexpr std::size_t kPerAxis = std::size_t{1} << kSubCellBits;
  const std::size_t r = at >> (2 * kSubCellBits);
  const std::size_t g = (at >> kSubCellBits) % kPerAxis;
  const std::size_t b = at % kPerAxis;
  // The cell the sub-cell is in: cells are `kWide` sub-cells wide.
  constexpr std::size_t kWide = std::size_t{1} << (kCellShift - kSubCellShift);
  constexpr std::size_t kCellsPerAxis = kPerAxis / kWide;
  const std::uint32_t parent = findCell(
      ((r / kWide) * kCellsPerAxis + g / kWide) * kCellsPerAxis + b / kWide);
  constexpr int kSide = 1 << kSubCellShift;
  const int low[3] = {static_cast<int>(r) * kSide, static_cast<int>(g) * kSide,
                      static_cast<int>(b) * kSide};
  kept_.clear();
  keepCandidates(cellCandidates_.data() + (parent >> kCountBits),
                 parent & kCountMask, low, kSide, &subCellSpans_[r * 256],
                 &subCellSpans_[g * 256], &subCellSpans_[b * 256], kept_);
  if (kept_.size() == 1) {
    subCells_[at] = std::uint32_t{kept_[0].index} << kKindBits | kOne;
  } else if (kept_.size() <= 4) {
    upToFours_.push_back(fourOf(kept_.data(), kept_.size()));
    subCells_[at] = static_cast<std::uint32_t>(upToFours_.size() - 1)
                        << kKindBits |
                    kUpToFour;
  } else {
    subCells_[at] =
        static_cast<std::uint32_t>(manyLists_.size()) << kKindBits | kMany;
    manyLists_.push_back(static_cast<std::uint32_t>(many_.size())
                             << kCountBits |
                         static_cast<std::uint32_t>(kept_.size()));
    many_.insert(many_.end(), kept_.begin(), kept_.end());
  }
  return subCells_[at];
}

std::uint8_t NearestEntry::nearestElsewhere(std::size_t at, int r, int g,
                                            int b) {
  std::uint32_t kept = subCells_[at];
  if ((kept & kKindMask) == kUnknown) {
    kept = findSubCell(at);
  }
  switch (kept & kKindMask) {
    case kOne:
      return static_cast<std::uint8_t>(kept >> kKindBits);
    case kUpToFour:
      return static_cast<std::uint8_t>(
          leastOfFour(upToFours_[kept >> kKindBits], r, g, b) & 0xFF);
    default:
      return nearestOfMany(kept >> kKindBits, r, g, b);
  }
}

std::uint8_t NearestEntry::nearestOfMany(std::uint32_t list, int r, int g,
                                         int b) const {
  const NearestCandidate* c = many_.data() + (manyLists_[list] >> kCountBits);
  const NearestCandidate* const end = c + (manyLists_[list] & kCountMask);
  // The least of distance * 256 + index.
  int least = 1 << 30;
  for (; c != end; ++c) {
    const int dr = r - c->r;
    const int dg = g - c->g;
    const int db = b - c->b;
    least = std::min(least, ((dr * dr + dg * dg + db * db) << 8) | c->index);
  }
  return static_cast<std::uint8_t>(least & 0xFF);
}

PictureMapper::PictureMapper(const Palette& palette, MapMethod method,
                             std::uint32_t width)
    : palette_(palette), nearest_(palette), method_(method), width_(width) {
  if (method_ == MapMethod::kFloydSteinberg) {
    errors_.assign((width_ + 2) * 3, 0);
    nextErrors_.assign((width_ + 2) * 3, 0);
  }
}

void PictureMapper::mapRows(const std::uint8_t* rgba, std::uint8_t* indices,
                            std::uint32_t rows) {
  for (std::uint32_t i = 0; i < rows; ++i) {
    mapRow(rgba + i * width_ * 4, indices + i * width_);
    ++y_;
  }
}

void PictureMapper::mapRow(const std::uint8_t* rgba, std::uint8_t* indices) {
  NearestEntry& nearest = nearest_;
  const std::size_t width = width_;
  bool clearSeen = false;
  switch (method_) {
    case MapMethod::kNearest: {
      // Runs of one colour, pixel art's flat areas, are looked up once.
      std::uint32_t lastColour = 0xFFFFFFFFU;
      std::uint8_t lastIndex = 0;
      for (std::size_t x = 0; x < width; ++x) {
        const std::uint8_t* pixel = rgba + x * 4;
        const bool clear = pixel[3] < kOpaqueFrom;
        clearSeen |= clear;
        const std::uint32_t colour = pixel[0] |
                                     (std::uint32_t{pixel[1]} << 8U) |
                                     (std::uint32_t{pixel[2]} << 16U);
        if (colour != lastColour) {
          lastColour = colour;
          lastIndex = nearest(pixel[0], pixel[1], pixel[2]);
        }
        indices[x] = clear ? 0 : lastIndex;
      }
      break;
    }
    case MapMethod::kOrdered: {
      const int* offsets = kOrderedOffsets.at[y_ % 8];
      for (std::size_t x = 0; x < width; ++x) {
        const std::uint8_t* pixel = rgba + x * 4;
        const bool clear = pixel[3] < kOpaqueFrom;
        clearSeen |= clear;
        const int offset = offsets[x % 8];
        indices[x] = clear ? 0
                           : nearest(clampChannel(pixel[0] + offset),
                                     clampChannel(pixel[1] + offset),
                                     clampChannel(pixel[2] + offset));
      }
      break;
    }
    case MapMethod::kFloydSteinberg: {
      const Palette& palette = palette_;
      std::int32_t* errors = errors_.data();
      std::int32_t* nextErrors = nextErrors_.data();
      for (std::size_t x = 0; x < width; ++x) {
        const std::uint8_t* pixel = rgba + x * 4;
        if (pixel[3] < kOpaqueFrom) {
          indices[x] = 0;
          clearSeen = true;
          continue;
        }
        std::int32_t* error = errors + (x + 1) * 3;
        int target[3];
        for (std::size_t c = 0; c < 3; ++c) {
          target[c] =
              clampChannel(floorSixteenth(16 * pixel[c] + error[c] + 8));
        }
        const std::uint8_t index = nearest(target[0], target[1], target[2]);
        indices[x] = index;
        const PaletteEntry& entry = palette.entries[index];
        const int difference[3] = {target[0] - entry.r, target[1] - entry.g,
                                   target[2] - entry.b};
        // What goes past the edges lands in the margins, never read.
        std::int32_t* right = error + 3;
        std::int32_t* belowLeft = nextErrors + x * 3;
        std::int32_t* below = belowLeft + 3;
        std::int32_t* belowRight = below + 3;
        for (std::size_t c = 0; c < 3; ++c) {
          const int d = difference[c];
          right[c] += 7 * d;
          belowLeft[c] += 3 * d;
          below[c] += 5 * d;
          belowRight[c] += d;
        }
      }
      errors_.swap(nextErrors_);
      std::fill(nextErrors_.begin(), nextErrors_.end(), 0);
      break;
    }
  }
  anyTransparent_ = anyTransparent_ || clearSeen;
}

bool mapPicture(const Palette& palette, MapMethod method,
                const std::uint8_t* rgba, std::uint32_t width,
                std::uint32_t height, std::vector<std::uint8_t>& indices) {
  indices.resize(std::size_t{width} * height);
  PictureMapper mapper(palette, method, width);
  mapper.mapRows(rgba, indices.data(), height);
  return mapper.anyTransparent();
}

}  // namespace pal256
