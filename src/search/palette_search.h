// Finding the palette that fits among all seconds: how near a palette comes
// to a picture's colours or to a few colours of a person's, and the seconds
// whose palettes come nearest. Integers only, so that every build finds the
// same seconds.
//
// A picture's colours: its opaque pixels (alpha of kOpaqueFrom or more, as
// the mapping takes them) counted in bins of 4 bits a channel, bin
// (r >> 4, g >> 4, b >> 4), whose colour is its centre (16 * (r >> 4) + 8,
// and so on). A few colours: each once, as given.
//
// A palette's distance to them: the sum over them of their count times the
// least squared RGB distance from the colour to any of entries 1 to 255
// (entry 0 is kept for clear pixels). Smaller is nearer.
//
// The seconds found: the 12 of least distance in the range asked, in order
// of distance, the earlier second first of equal ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "palette/palette.h"

namespace pal256 {

/// A colour to come near, and how much it counts.
struct FitTarget {
  std::uint8_t r;
  std::uint8_t g;
  std::uint8_t b;
  std::uint32_t count;
};

/// How many seconds a search returns.
inline constexpr std::size_t kFoundCount = 12;

/// The bins of a picture's `pixels` RGBA pixels that hold any, centres and
/// counts, in bin order.
std::vector<FitTarget> pictureTargets(const std::uint8_t* rgba,
                                      std::size_t pixels);

/// The distance from `palette` to `targets`, by the definition: every
/// target against every one of entries 1 to 255.
std::uint64_t paletteDistance(const Palette& palette,
                              const std::vector<FitTarget>& targets);

struct FoundSecond {
  std::uint32_t second;
  std::uint64_t distance;
};

/// The kFoundCount seconds of least distance to `targets` among `count`
/// seconds from `from` (none past 0xFFFFFFFF), nearest first, the earlier
/// of equal ones first.
std::vector<FoundSecond> findSeconds(const std::vector<FitTarget>& targets,
                                     std::uint32_t from, std::uint32_t count);

/// The same search a piece of the range at a time (as the page runs it,
/// between frames): each piece's seconds follow the last piece's, and what
/// is found so far is what findSeconds finds over all of them. Each piece
/// starts with the best found before it to beat.
class SecondSearch {
 public:
  explicit SecondSearch(const std::vector<FitTarget>& targets);
  SecondSearch(const SecondSearch&) = delete;
  SecondSearch& operator=(const SecondSearch&) = delete;
  ~SecondSearch();

  /// Searches `count` more seconds from `from` (none past 0xFFFFFFFF).
  void search(std::uint32_t from, std::uint32_t count);

  /// The best so far, nearest first, the earlier of equal ones first.
  [[nodiscard]] const std::vector<FoundSecond>& found() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// The same, found the plain way: every target against every entry of
/// every palette (for the benchmark beside the quick one).
std::vector<FoundSecond> findSecondsPlainly(
    const std::vector<FitTarget>& targets, std::uint32_t from,
    std::uint32_t count);

}  // namespace pal256
