#include "search/palette_search.h"

#include <algorithm>
#include <array>
#include <utility>

#include "palette/generator.h"
#include "picture/picture_map.h"

namespace pal256 {
namespace {

int squaredDistance(const FitTarget& t, const PaletteEntry& e) {
  const int dr = t.r - e.r;
  const int dg = t.g - e.g;
  const int db = t.b - e.b;
  return dr * dr + dg * dg + db * db;
}

// The nearest seconds so far, nearest first.
class Nearest {
 public:
  // Seconds come in order, so one as far as the farthest kept never enters:
  // the earlier of equal ones stays.
  [[nodiscard]] std::uint64_t bound() const {
    return found_.size() < kFoundCount ? UINT64_MAX : found_.back().distance;
  }
  void offer(std::uint32_t second, std::uint64_t distance) {
    if (distance >= bound()) {
      return;
    }
    const auto at = std::upper_bound(
        found_.begin(), found_.end(), distance,
        [](std::uint64_t d, const FoundSecond& f) { return d < f.distance; });
    found_.insert(at, FoundSecond{second, distance});
    if (found_.size() > kFoundCount) {
      found_.pop_back();
    }
  }
  [[nodiscard]] const std::vector<FoundSecond>& found() const { return found_; }

 private:
  std::vector<FoundSecond> found_;
};

// Calls `visit(second)` for each second of the range, none past 0xFFFFFFFF.
template <typename Visit>
void forEachSecond(std::uint32_t from, std::uint32_t count,
                   const Visit& visit) {
  const std::uint64_t end =
      std::min<std::uint64_t>(std::uint64_t{from} + count, 0x100000000ULL);
  for (std::uint64_t second = from; second < end; ++second) {
    visit(static_cast<std::uint32_t>(second));
  }
}

// The quick search's view of one palette: the entries every palette
// shares (the blacks and the grey scale, 1 to 22 and 245 to 255) are
// looked at once per target, before any palette; a palette's ramps
// (entries 23 to 244) are kept sorted by red, so that a target looks only
// at those whose red alone is nearer than the best it has.
class RampSearch {
 public:
  explicit RampSearch(std::vector<FitTarget> targets)
      : targets_(std::move(targets)) {
    // Heaviest first: a palette too far is given up soonest. (An insertion
    // sort, once a search: a few thousand targets at most, and the page's
    // module carries no sorting code of the library's.)
    for (std::size_t i = 1; i < targets_.size(); ++i) {
      const FitTarget target = targets_[i];
      std::size_t at = i;
      for (; at > 0 && targets_[at - 1].count < target.count; --at) {
        targets_[at] = targets_[at - 1];
      }
      targets_[at] = target;
    }
    Palette any;
    generatePalette(any, 0);
    for (const FitTarget& t : targets_) {
      int best = INT32_MAX;
      for (std::size_t i = 1; i < kPaletteSize; ++i) {
        const auto index = static_cast<int>(i);
        if (index < kFirstRampEntry || index >= kFirstTailEntry) {
          best = std::min(best, squaredDistance(t, any.entries[i]));
        }
      }
      shared_.push_back(best);
    }
  }

  // The palette's distance, or at least `bound` if it is that far or more.
  std::uint64_t distance(const Palette& palette, std::uint64_t bound) {
    // Sorted by red, counted into their places: `from[r]` is where those
    // of red r and more begin.
    std::array<std::uint16_t, 257> from{};
    const PaletteEntry* const ramps = &palette.entries[kFirstRampEntry];
    for (std::size_t i = 0; i < ramps_.size(); ++i) {
      ++from[ramps[i].r + 1U];
    }
    for (std::size_t red = 1; red < from.size(); ++red) {
      from[red] = static_cast<std::uint16_t>(from[red] + from[red - 1]);
    }
    std::array<std::uint16_t, 257> next = from;
    for (std::size_t i = 0; i < ramps_.size(); ++i) {
      ramps_[next[ramps[i].r]++] = ramps[i];
    }
    std::uint64_t sum = 0;
    for (std::size_t t = 0; t < targets_.size(); ++t) {
      const FitTarget& target = targets_[t];
      int best = shared_[t];
      const std::size_t start = from[target.r];
      for (std::size_t up = start; up < ramps_.size(); ++up) {
        const int dr = ramps_[up].r - target.r;
        if (dr * dr >= best) {
          break;
        }
        best = std::min(best, squaredDistance(target, ramps_[up]));
      }
      for (std::size_t down = start; down > 0; --down) {
        const int dr = target.r - ramps_[down - 1].r;
        if (dr * dr >= best) {
          break;
        }
        best = std::min(best, squaredDistance(target, ramps_[down - 1]));
      }
      sum += std::uint64_t{target.count} * static_cast<std::uint64_t>(best);
      if (sum >= bound) {
        return sum;
      }
    }
    return sum;
  }

 private:
  std::vector<FitTarget> targets_;
  std::vector<int>
      shared_;  // each target's least distance to the shared entries
  std::array<PaletteEntry, kFirstTailEntry - kFirstRampEntry> ramps_{};
};

}  // namespace

std::vector<FitTarget> pictureTargets(const std::uint8_t* rgba,
                                      std::size_t pixels) {
  std::vector<std::uint32_t> counts(4096, 0);
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t* p = rgba + 4 * i;
    if (p[3] >= kOpaqueFrom) {
      ++counts[(std::size_t{p[0]} >> 4U) << 8U |
               (std::size_t{p[1]} >> 4U) << 4U | std::size_t{p[2]} >> 4U];
    }
  }
  std::vector<FitTarget> targets;
  for (std::size_t bin = 0; bin < counts.size(); ++bin) {
    if (counts[bin] > 0) {
      const auto centre = [bin](unsigned shift) {
        return static_cast<std::uint8_t>(16 * ((bin >> shift) & 15U) + 8);
      };
      targets.push_back(
          FitTarget{centre(8), centre(4), centre(0), counts[bin]});
    }
  }
  return targets;
}

std::uint64_t paletteDistance(const Palette& palette,
                              const std::vector<FitTarget>& targets) {
  std::uint64_t sum = 0;
  for (const FitTarget& t : targets) {
    int best = INT32_MAX;
    for (std::size_t i = 1; i < kPaletteSize; ++i) {
      best = std::min(best, squaredDistance(t, palette.entries[i]));
    }
    sum += std::uint64_t{t.count} * static_cast<std::uint64_t>(best);
  }
  return sum;
}

struct SecondSearch::State {
  RampSearch ramps;
  Nearest nearest;
  Palette palette;
};

SecondSearch::SecondSearch(const std::vector<FitTarget>& targets)
    : state_(new State{RampSearch(targets), {}, {}}) {}

SecondSearch::~SecondSearch() = default;

void SecondSearch::search(std::uint32_t from, std::uint32_t count) {
  State& s = *state_;
  forEachSecond(from, count, [&s](std::uint32_t second) {
    generatePalette(s.palette, second);
    s.nearest.offer(second, s.ramps.distance(s.palette, s.nearest.bound()));
  });
}

const std::vector<FoundSecond>& SecondSearch::found() const {
  return state_->nearest.found();
}

std::vector<FoundSecond> findSeconds(const std::vector<FitTarget>& targets,
                                     std::uint32_t from, std::uint32_t count) {
  SecondSearch search(targets);
  search.search(from, count);
  return search.found();
}

std::vector<FoundSecond> findSecondsPlainly(
    const std::vector<FitTarget>& targets, std::uint32_t from,
    std::uint32_t count) {
  Nearest nearest;
  Palette palette;
  forEachSecond(from, count, [&](std::uint32_t second) {
    generatePalette(palette, second);
    nearest.offer(second, paletteDistance(palette, targets));
  });
  return nearest.found();
}

}  // namespace pal256
