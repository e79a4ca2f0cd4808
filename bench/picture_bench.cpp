// Pictures in a palette, natively: makes the benchmark's pictures (when
// they are not there yet) and times the mapping of each by each method.
//
//   photo_1mp.pam, photo_16mp.pam: 1024 x 1024 and 4096 x 4096 plasma
//     fractals (diamond-square, one field a channel): smooth, and nearly
//     every pixel of its own colour, as photographs are;
//   pixel_1mp.pam, pixel_16mp.pam: the same sizes in 16 x 16 tiles of a
//     16-colour set, each with a disc of another: pixel art's flat areas.
//
// Also writes the palette, palette.act and palette.png (its 16 x 16 image,
// for ImageMagick's -remap). Prints one line a picture and method: "native
// PICTURE METHOD MS", the median of 5 mappings into the palette of 1797000000,
// the palette's search made anew each time (as a page does each second).
//
// Usage: picture_bench DIR
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/run.h"
#include "formats/act_file.h"
#include "formats/palette_png.h"
#include "palette/generator.h"
#include "picture/picture_map.h"
#include "search/palette_search.h"

namespace {

struct Picture {
  std::uint32_t side = 0;
  std::vector<std::uint8_t> rgba;
};

std::uint32_t next(std::uint32_t& state) {
  state = state * 1664525U + 1013904223U;
  return state >> 8U;
}

// One channel of a plasma fractal `side` wide (a power of two): the
// diamond-square midpoint displacement on a grid one larger, cropped.
std::vector<std::uint8_t> plasma(std::uint32_t side, std::uint32_t seed) {
  const std::uint32_t n = side + 1;
  std::vector<int> field(std::size_t{n} * n, 0);
  const auto at = [&](std::uint32_t x, std::uint32_t y) -> int& {
    return field[std::size_t{y} * n + x];
  };
  std::uint32_t state = seed;
  for (const std::uint32_t corner : {0U, side}) {
    at(corner, 0) = static_cast<int>(next(state) % 256);
    at(corner, side) = static_cast<int>(next(state) % 256);
  }
  int spread = 160;
  for (std::uint32_t step = side; step > 1;
       step /= 2, spread = spread * 5 / 8) {
    const std::uint32_t half = step / 2;
    const auto jitter = [&] {
      return static_cast<int>(next(state) %
                              static_cast<std::uint32_t>(2 * spread + 1)) -
             spread;
    };
    for (std::uint32_t y = half; y < n; y += step) {
      for (std::uint32_t x = half; x < n; x += step) {
        at(x, y) = (at(x - half, y - half) + at(x + half, y - half) +
                    at(x - half, y + half) + at(x + half, y + half)) /
                       4 +
                   jitter();
      }
    }
    for (std::uint32_t y = 0; y < n; y += half) {
      for (std::uint32_t x = (y / half) % 2 == 0 ? half : 0; x < n; x += step) {
        int sum = 0;
        int count = 0;
        if (x >= half) {
          sum += at(x - half, y);
          ++count;
        }
        if (x + half < n) {
          sum += at(x + half, y);
          ++count;
        }
        if (y >= half) {
          sum += at(x, y - half);
          ++count;
        }
        if (y + half < n) {
          sum += at(x, y + half);
          ++count;
        }
        at(x, y) = sum / count + jitter();
      }
    }
  }
  std::vector<std::uint8_t> channel(std::size_t{side} * side);
  for (std::uint32_t y = 0; y < side; ++y) {
    for (std::uint32_t x = 0; x < side; ++x) {
      channel[std::size_t{y} * side + x] =
          static_cast<std::uint8_t>(std::clamp(at(x, y), 0, 255));
    }
  }
  return channel;
}

Picture photo(std::uint32_t side) {
  Picture picture{side,
                  std::vector<std::uint8_t>(std::size_t{side} * side * 4)};
  const std::vector<std::uint8_t> channels[3] = {
      plasma(side, 1), plasma(side, 2), plasma(side, 3)};
  for (std::size_t i = 0; i < std::size_t{side} * side; ++i) {
    for (std::size_t c = 0; c < 3; ++c) {
      picture.rgba[i * 4 + c] = channels[c][i];
    }
    picture.rgba[i * 4 + 3] = 255;
  }
  return picture;
}

Picture pixelArt(std::uint32_t side) {
  static const std::uint8_t kColours[16][3] = {
      {20, 12, 28},    {68, 36, 52},    {48, 52, 109},   {78, 74, 78},
      {133, 76, 48},   {52, 101, 36},   {208, 70, 72},   {117, 113, 97},
      {89, 125, 206},  {210, 125, 44},  {133, 149, 161}, {109, 170, 44},
      {210, 170, 153}, {109, 194, 202}, {218, 212, 94},  {222, 238, 214}};
  Picture picture{side,
                  std::vector<std::uint8_t>(std::size_t{side} * side * 4)};
  std::uint32_t state = 7;
  std::vector<std::uint32_t> tiles((side / 16) * (side / 16));
  for (std::uint32_t& tile : tiles) {
    tile = next(state);
  }
  for (std::uint32_t y = 0; y < side; ++y) {
    for (std::uint32_t x = 0; x < side; ++x) {
      const std::uint32_t tile = tiles[(y / 16) * (side / 16) + x / 16];
      const int dx = static_cast<int>(x % 16) - 8;
      const int dy = static_cast<int>(y % 16) - 8;
      const std::uint32_t colour =
          dx * dx + dy * dy < 30 ? (tile >> 4U) % 16 : tile % 16;
      std::uint8_t* pixel = &picture.rgba[(std::size_t{y} * side + x) * 4];
      std::copy_n(kColours[colour], 3, pixel);
      pixel[3] = 255;
    }
  }
  return picture;
}

bool writeFile(const std::string& path, const std::uint8_t* bytes,
               std::size_t size) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes),
            static_cast<std::streamsize>(size));
  return static_cast<bool>(out.flush());
}

// Writes `picture` as a PAM, RGB (what every tool compared reads).
bool writePam(const std::string& path, const Picture& picture) {
  std::ofstream out(path, std::ios::binary);
  out << "P7\nWIDTH " << picture.side << "\nHEIGHT " << picture.side
      << "\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n";
  for (std::size_t i = 0; i < picture.rgba.size(); i += 4) {
    out.write(reinterpret_cast<const char*>(&picture.rgba[i]), 3);
  }
  return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    (void)std::fputs("usage: picture_bench DIR\n", stderr);
    return 2;
  }
  const std::string dir = argv[1];
  pal256::Palette palette;
  pal256::generatePalette(palette, pal256::seedFromClock(1797000000));
  const pal256::PaletteBytes act = pal256::encodeActFile(palette);
  const pal256::PngBytes png =
      pal256::encodePalettePng(palette, pal256::kPngSmallScale);
  if (!writeFile(dir + "/palette.act", act.data(), act.size()) ||
      !writeFile(dir + "/palette.png", png.bytes.data(), png.size)) {
    (void)std::fputs("picture_bench: cannot write the palette\n", stderr);
    return 1;
  }
  const struct {
    const char* name;
    pal256::MapMethod method;
  } kMethods[] = {{"nearest", pal256::MapMethod::kNearest},
                  {"floyd-steinberg", pal256::MapMethod::kFloydSteinberg},
                  {"ordered", pal256::MapMethod::kOrdered}};
  const struct {
    const char* name;
    Picture (*make)(std::uint32_t);
    std::uint32_t side;
  } kPictures[] = {{"photo_1mp", photo, 1024},
                   {"photo_16mp", photo, 4096},
                   {"pixel_1mp", pixelArt, 1024},
                   {"pixel_16mp", pixelArt, 4096}};
  for (const auto& p : kPictures) {
    const Picture picture = p.make(p.side);
    if (!writePam(dir + "/" + p.name + ".pam", picture)) {
      (void)std::fprintf(stderr, "picture_bench: cannot write %s\n", p.name);
      return 1;
    }
    std::vector<std::uint8_t> indices(std::size_t{p.side} * p.side);
    for (const auto& m : kMethods) {
      std::vector<double> times;
      for (int round = 0; round < 5; ++round) {
        const auto start = std::chrono::steady_clock::now();
        pal256::PictureMapper mapper(palette, m.method, p.side);
        mapper.mapRows(picture.rgba.data(), indices.data(), p.side);
        times.push_back(std::chrono::duration<double, std::milli>(
                            std::chrono::steady_clock::now() - start)
                            .count());
      }
      std::sort(times.begin(), times.end());
      std::printf("native %s %s %.2f\n", p.name, m.name, times[2]);
    }
  }
  // Finding the nearest palettes of a range of seconds (SEARCH_SECONDS,
  // default a day) for the 1-megapixel photo's bins: the quick search and
  // the plain one, every bin against entries 1 to 255 of every palette,
  // which must find the same seconds.
  const char* seconds = std::getenv("SEARCH_SECONDS");
  const auto count = static_cast<std::uint32_t>(
      seconds != nullptr ? std::strtoul(seconds, nullptr, 10) : 86400);
  const Picture picture = photo(1024);
  const std::vector<pal256::FitTarget> targets =
      pal256::pictureTargets(picture.rgba.data(), std::size_t{1024} * 1024);
  std::vector<pal256::FoundSecond> found[2];
  for (int plain = 0; plain < 2; ++plain) {
    const auto start = std::chrono::steady_clock::now();
    found[plain] = plain != 0
                       ? pal256::findSecondsPlainly(targets, 1797000000, count)
                       : pal256::findSeconds(targets, 1797000000, count);
    std::printf("native search photo_1mp %s %.0f\n",
                plain != 0 ? "plain" : "quick",
                std::chrono::duration<double, std::milli>(
                    std::chrono::steady_clock::now() - start)
                    .count());
  }
  const auto same = [](const pal256::FoundSecond& a,
                       const pal256::FoundSecond& b) {
    return a.second == b.second && a.distance == b.distance;
  };
  if (!std::equal(found[0].begin(), found[0].end(), found[1].begin(),
                  found[1].end(), same)) {
    (void)std::fputs("picture_bench: the two searches differ\n", stderr);
    return 1;
  }
  std::printf("photo_1mp bins %zu\n", targets.size());
  return std::fflush(stdout) == 0 ? 0 : 1;
}
