// What the native build makes, for the browser page's tests to hold the
// WebAssembly core and the page to:
//
//   pal256_web_reference FIRST COUNT
//     writes, for each seed from FIRST on, its run number (2 bytes,
//     little-endian), the ACT file's 768 bytes and the PCX file's 1153 bytes
//     to standard output;
//   pal256_web_reference --files SECOND
//     saves in the working directory the two files a run at SECOND (since
//     1970, in whole seconds) saves, by the command's own run sequence,
//     and the editors' formats of its palette: pal256_N.png,
//     pal256_N_512.png, pal256_N.pal, pal256_N.hex, pal256_N.ase,
//     pal256_N.gpl and pal256_N_ramps.png (the ramps view, on the page's
//     light background, #fafafa);
//   pal256_web_reference --ramps SECOND
//     writes the ramps of SECOND's palette that show, one line each: first
//     entry, base colour's entry, and the entry after the ramp;
//   pal256_web_reference --picture PICTURE.pam --second SECOND
//                        --map nearest|floyd-steinberg|ordered
//     saves in the working directory the two files the page saves for that
//     picture (a Netpbm PAM, RGB or RGB_ALPHA, 8 bits a channel) in the
//     palette of SECOND: pal256_N_NAME.png and pal256_N_NAME.pcx, NAME
//     made from the picture's file name as the page makes it;
//   pal256_web_reference --find PICTURE.pam --from S --seconds N
//   pal256_web_reference --find-colours '#rrggbb,...' --from S --seconds N
//     writes the 12 seconds of the N from S (none past 0xFFFFFFFF) whose
//     palettes come nearest to the picture's colours, or to up to 16
//     colours (search/palette_search.h), nearest first: the second, its
//     UTC date and time, its run number and the distance, a line each;
//   pal256_web_reference --keep S.N,S.N,... --second S --files
//     saves every file of the palette made of the kept ramps (ramp N of
//     second S's palette, from 1) and the ramps of S
//     (palette/kept_ramps.h), as pal256_R_kept-DIGEST.pcx and
//     act256_R_kept-DIGEST.act and the editors' formats beside them, R
//     being S's run number and DIGEST 16 hexadecimal digits of the list.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "app/run.h"
#include "formats/act_file.h"
#include "formats/editor_formats.h"
#include "formats/palette_png.h"
#include "formats/pcx_swatch.h"
#include "palette/generator.h"
#include "palette/kept_ramps.h"
#include "palette/palette.h"
#include "picture/pcx_picture.h"
#include "picture/picture_map.h"
#include "picture/picture_name.h"
#include "picture/picture_png.h"
#include "save/save_file.h"
#include "search/palette_search.h"

namespace {

bool writeSeed(std::uint32_t seed) {
  pal256::Palette palette;
  pal256::generatePalette(palette, seed);
  const int number = pal256::runNumber(seed);
  const unsigned char numberBytes[2] = {
      static_cast<unsigned char>(number & 0xFF),
      static_cast<unsigned char>((number >> 8) & 0xFF)};
  const pal256::PaletteBytes act = pal256::encodeActFile(palette);
  const pal256::PcxSwatchBytes pcx = pal256::encodePcxSwatch(palette);
  return std::fwrite(numberBytes, 1, sizeof numberBytes, stdout) == 2 &&
         std::fwrite(act.data(), 1, act.size(), stdout) == act.size() &&
         std::fwrite(pcx.data(), 1, pcx.size(), stdout) == pcx.size();
}

// Saves the editors' formats of `palette` in the working directory, as
// STEM.png, STEM_512.png, STEM.pal, STEM.hex, STEM.ase and STEM.gpl, the
// GIMP palette named for run number `number`. Returns whether all were
// saved.
bool saveFormats(const pal256::Palette& palette, const pal256::RampTable& ramps,
                 int number, const std::string& stem) {
  const pal256::PngBytes small =
      pal256::encodePalettePng(palette, pal256::kPngSmallScale);
  const pal256::PngBytes large =
      pal256::encodePalettePng(palette, pal256::kPngLargeScale);
  const pal256::JascPalBytes pal = pal256::encodeJascPal(palette);
  const pal256::HexListBytes hex = pal256::encodeHexList(palette);
  const pal256::AseBytes ase = pal256::encodeAseSwatches(palette, ramps);
  // The ramps view on the page's light background.
  const std::vector<std::uint8_t> rampsPng =
      pal256::encodeRampsPng(palette, ramps, {0xFA, 0xFA, 0xFA});
  const pal256::GimpPaletteBytes gpl =
      pal256::encodeGimpPalette(palette, ramps, number);
  const pal256::SignalsHeld signalsHeld;
  const auto save = [](const std::string& name, const std::uint8_t* bytes,
                       std::size_t size) {
    return pal256::saveFile(name.c_str(), bytes, size).ok();
  };
  return save(stem + ".png", small.bytes.data(), small.size) &&
         save(stem + "_512.png", large.bytes.data(), large.size) &&
         save(stem + ".pal", pal.bytes.data(), pal.size) &&
         save(stem + ".hex", hex.data(), hex.size()) &&
         save(stem + ".ase", ase.bytes.data(), ase.size) &&
         save(stem + "_ramps.png", rampsPng.data(), rampsPng.size()) &&
         save(stem + ".gpl", gpl.bytes.data(), gpl.size);
}

// Saves the editors' formats of the palette of `seed`.
bool saveEditorFormats(std::uint32_t seed) {
  pal256::Palette palette;
  pal256::RampTable ramps;
  pal256::generatePalette(palette, seed, ramps);
  const int number = pal256::runNumber(seed);
  return saveFormats(palette, ramps, number,
                     "pal256_" + std::to_string(number));
}

// Writes the ramps of the palette of `seed` that show, a line each.
bool writeRamps(std::uint32_t seed) {
  pal256::Palette palette;
  pal256::RampTable ramps;
  pal256::generatePalette(palette, seed, ramps);
  for (int i = 0; i < ramps.count; ++i) {
    const pal256::RampSpan& span = ramps.spans[static_cast<std::size_t>(i)];
    if (std::printf("%d %d %d\n", span.first, span.base, span.end) < 0) {
      return false;
    }
  }
  return std::fflush(stdout) == 0;
}

// The picture's name as the saved files carry it (picture_name.h), of its
// file name without the folder.
std::string pictureName(const std::string& path) {
  const std::string fileName = path.substr(path.find_last_of("/\\") + 1);
  char name[pal256::kPictureNameMax];
  return {name, pal256::pictureName(fileName.data(), fileName.size(), name)};
}

struct RgbaPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

// A decimal number of at most 32 bits, digits alone.
bool parseNumber(const char* text, std::uint32_t& value) {
  const std::string digits = text;
  if (digits.empty() || digits.size() > 10 ||
      digits.find_first_not_of("0123456789") != std::string::npos ||
      std::stoull(digits) > 0xFFFFFFFFULL) {
    return false;
  }
  value = static_cast<std::uint32_t>(std::stoull(digits));
  return true;
}

// A header field's number, parseNumber's, with nothing after it but
// spaces. No sign: stream extraction of an unsigned number takes "-1" as
// its greatest value and "-18446744073709551615" as 1.
bool readNumber(std::istringstream& fields, unsigned long& value) {
  std::string digits;
  std::string rest;
  std::uint32_t number = 0;
  if (!(fields >> digits) || fields >> rest ||
      !parseNumber(digits.c_str(), number)) {
    return false;
  }
  value = number;
  return true;
}

// Reads a PAM of 3 (RGB) or 4 (RGB_ALPHA) channels of 8 bits; says why
// not on standard error.
bool readPam(const std::string& path, RgbaPicture& picture) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  if (!std::getline(in, line) || line != "P7") {
    (void)std::fprintf(stderr, "%s: not a PAM picture\n", path.c_str());
    return false;
  }
  unsigned long width = 0;
  unsigned long height = 0;
  unsigned long depth = 0;
  unsigned long maxval = 0;
  bool numbers = true;  // every number field a number
  while (std::getline(in, line) && line != "ENDHDR") {
    std::istringstream fields(line);
    std::string key;
    fields >> key;
    unsigned long* const field = key == "WIDTH"    ? &width
                                 : key == "HEIGHT" ? &height
                                 : key == "DEPTH"  ? &depth
                                 : key == "MAXVAL" ? &maxval
                                                   : nullptr;
    numbers = numbers && (field == nullptr || readNumber(fields, *field));
  }
  if (line != "ENDHDR" || !numbers || (depth != 3 && depth != 4) ||
      maxval != 255 || width == 0 || height == 0) {
    (void)std::fprintf(stderr, "%s: not an 8-bit RGB or RGBA PAM picture\n",
                       path.c_str());
    return false;
  }
  if (static_cast<unsigned long long>(width) * height >
      pal256::kMaxPicturePixels) {
    (void)std::fprintf(
        stderr, "%s: %lu x %lu pixels is over the limit of %llu\n",
        path.c_str(), width, height,
        static_cast<unsigned long long>(pal256::kMaxPicturePixels));
    return false;
  }
  const std::vector<char> pixels((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
  const std::size_t count = std::size_t{width} * height;
  if (pixels.size() < count * depth) {
    (void)std::fprintf(stderr, "%s: the picture is cut short\n", path.c_str());
    return false;
  }
  picture.width = static_cast<std::uint32_t>(width);
  picture.height = static_cast<std::uint32_t>(height);
  picture.rgba.resize(count * 4);
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t c = 0; c < 4; ++c) {
      picture.rgba[i * 4 + c] =
          c < depth ? static_cast<std::uint8_t>(pixels[i * depth + c]) : 255;
    }
  }
  return true;
}

// Saves PICTURE in the palette of SECOND as the page does.
int savePicture(int argc, char** argv) {
  std::string path;
  std::string second;
  std::string method;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    (flag == "--picture"  ? path
     : flag == "--second" ? second
                          : method) = argv[i + 1];
  }
  struct NamedMethod {
    const char* name;
    pal256::MapMethod method;
  };
  static constexpr NamedMethod kMethods[] = {
      {"nearest", pal256::MapMethod::kNearest},
      {"floyd-steinberg", pal256::MapMethod::kFloydSteinberg},
      {"ordered", pal256::MapMethod::kOrdered}};
  const NamedMethod* chosen = std::find_if(
      std::begin(kMethods), std::end(kMethods),
      [&](const NamedMethod& named) { return method == named.name; });
  RgbaPicture picture;
  if (chosen == std::end(kMethods) || second.empty() ||
      !readPam(path, picture)) {
    return 2;
  }
  const std::uint32_t seed = pal256::seedFromClock(
      static_cast<std::time_t>(std::strtoll(second.c_str(), nullptr, 10)));
  pal256::Palette palette;
  pal256::generatePalette(palette, seed);
  std::vector<std::uint8_t> indices;
  const bool transparent =
      pal256::mapPicture(palette, chosen->method, picture.rgba.data(),
                         picture.width, picture.height, indices);
  const pal256::IndexedPicture mapped{indices.data(), picture.width,
                                      picture.height, transparent};
  const std::string stem = "pal256_" + std::to_string(pal256::runNumber(seed)) +
                           "_" + pictureName(path);
  const std::vector<std::uint8_t> png =
      pal256::encodePicturePng(palette, mapped);
  const std::vector<std::uint8_t> pcx =
      pal256::encodePicturePcx(palette, mapped);
  const pal256::SignalsHeld signalsHeld;
  const bool saved =
      pal256::saveFile((stem + ".png").c_str(), png.data(), png.size()).ok() &&
      (pcx.empty() ||
       pal256::saveFile((stem + ".pcx").c_str(), pcx.data(), pcx.size()).ok());
  return saved ? 0 : 1;
}

// Up to 16 colours "#rrggbb,#rrggbb,...", each counted once.
bool parseColours(const std::string& list,
                  std::vector<pal256::FitTarget>& targets) {
  std::istringstream items(list);
  std::string item;
  while (std::getline(items, item, ',')) {
    if (item.size() != 7 || item[0] != '#' ||
        item.find_first_not_of("0123456789abcdefABCDEF", 1) !=
            std::string::npos ||
        targets.size() == 16) {
      return false;
    }
    const unsigned long rgb = std::strtoul(item.c_str() + 1, nullptr, 16);
    targets.push_back(pal256::FitTarget{static_cast<std::uint8_t>(rgb >> 16U),
                                        static_cast<std::uint8_t>(rgb >> 8U),
                                        static_cast<std::uint8_t>(rgb), 1});
  }
  return !targets.empty();
}

// "YYYY-MM-DD HH:MM:SS" of a second since 1970 (UTC): days to a civil date
// by the proleptic Gregorian calendar.
std::string utcText(std::uint32_t second) {
  const std::int64_t days = second / 86400;
  const std::uint32_t time = second % 86400;
  const std::int64_t z = days + 719468;
  const std::int64_t era = z / 146097;
  const std::int64_t dayOfEra = z - era * 146097;
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear =
      dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  const std::int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
  const std::int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
  const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  char text[32];
  (void)std::snprintf(
      text, sizeof text, "%04lld-%02lld-%02lld %02u:%02u:%02u",
      static_cast<long long>(year), static_cast<long long>(month),
      static_cast<long long>(day), time / 3600, time / 60 % 60, time % 60);
  return text;
}

// Prints the seconds whose palettes come nearest to a picture (--find
// PICTURE.pam) or to colours (--find-colours LIST) among --seconds N from
// --from S: second, UTC date and time, run number, distance, a line each.
int findPalettes(int argc, char** argv) {
  const std::string what = argv[2];
  std::string from;
  std::string seconds;
  for (int i = 3; i + 1 < argc; i += 2) {
    (std::strcmp(argv[i], "--from") == 0 ? from : seconds) = argv[i + 1];
  }
  std::vector<pal256::FitTarget> targets;
  std::uint32_t first = 0;
  std::uint32_t count = 0;
  if (!parseNumber(from.c_str(), first) ||
      !parseNumber(seconds.c_str(), count)) {
    (void)std::fputs(
        "pal256_web_reference: --from and --seconds take a number\n", stderr);
    return 2;
  }
  if (std::strcmp(argv[1], "--find") == 0) {
    RgbaPicture picture;
    if (!readPam(what, picture)) {
      return 2;
    }
    targets = pal256::pictureTargets(
        picture.rgba.data(), std::size_t{picture.width} * picture.height);
  } else if (!parseColours(what, targets)) {
    (void)std::fputs(
        "pal256_web_reference: colours are up to 16 #rrggbb, comma-separated\n",
        stderr);
    return 2;
  }
  for (const pal256::FoundSecond& found :
       pal256::findSeconds(targets, first, count)) {
    (void)std::printf("%u %s %d %llu\n", found.second,
                      utcText(found.second).c_str(),
                      pal256::runNumber(found.second),
                      static_cast<unsigned long long>(found.distance));
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

// Saves every file of the palette made of the kept ramps `list`
// ("S.N,S.N,...": a second and a ramp's number there, from 1) and the
// ramps of `secondText`: names of the second's run number and
// "_kept-" and 16 hexadecimal digits of the list (FNV-1a, 64 bits), so
// that they take neither a second's own names nor, but by a 64-bit
// collision, another list's.
int saveKept(const std::string& list, const char* secondText) {
  std::vector<pal256::KeptRamp> kept;
  std::istringstream items(list);
  std::string item;
  bool read = true;
  while (read && std::getline(items, item, ',')) {
    const std::size_t dot = item.find('.');
    std::uint32_t second = 0;
    std::uint32_t number = 0;
    read = dot != std::string::npos &&
           parseNumber(item.substr(0, dot).c_str(), second) &&
           parseNumber(item.substr(dot + 1).c_str(), number) && number <= 255;
    kept.push_back({second, static_cast<int>(number)});
  }
  std::uint32_t second = 0;
  if (!read || !parseNumber(secondText, second)) {
    (void)std::fputs(
        "pal256_web_reference: --keep takes S.N,S.N,... and --second S\n",
        stderr);
    return 2;
  }
  pal256::Palette palette;
  pal256::RampTable ramps;
  const pal256::MadeResult made =
      pal256::makePalette(kept, second, palette, ramps);
  if (made != pal256::MadeResult::kMade) {
    (void)std::fputs(
        made == pal256::MadeResult::kNoSuchRamp
            ? "pal256_web_reference: a kept ramp is not there\n"
            : "pal256_web_reference: the kept ramps leave no room\n",
        stderr);
    return 2;
  }
  const std::uint64_t digest = std::accumulate(
      list.begin(), list.end(), std::uint64_t{0xCBF29CE484222325ULL},
      [](std::uint64_t sum, char c) {
        return (sum ^ static_cast<unsigned char>(c)) * 0x100000001B3ULL;
      });
  char suffix[32];
  (void)std::snprintf(suffix, sizeof suffix, "_kept-%016llx",
                      static_cast<unsigned long long>(digest));
  const int number = pal256::runNumber(second);
  const std::string tail = std::to_string(number) + suffix;
  const pal256::PcxSwatchBytes pcx = pal256::encodePcxSwatch(palette);
  const pal256::PaletteBytes act = pal256::encodeActFile(palette);
  bool saved = false;
  {
    const pal256::SignalsHeld signalsHeld;
    saved = pal256::saveFile(("pal256_" + tail + ".pcx").c_str(), pcx.data(),
                             pcx.size())
                .ok() &&
            pal256::saveFile(("act256_" + tail + ".act").c_str(), act.data(),
                             act.size())
                .ok();
  }
  return saved && saveFormats(palette, ramps, number, "pal256_" + tail) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 7 && std::strcmp(argv[1], "--picture") == 0) {
    return savePicture(argc, argv);
  }
  if (argc == 7 && (std::strcmp(argv[1], "--find") == 0 ||
                    std::strcmp(argv[1], "--find-colours") == 0)) {
    return findPalettes(argc, argv);
  }
  if (argc == 6 && std::strcmp(argv[1], "--keep") == 0 &&
      std::strcmp(argv[3], "--second") == 0 &&
      std::strcmp(argv[5], "--files") == 0) {
    return saveKept(argv[2], argv[4]);
  }
  if (argc == 3 && std::strcmp(argv[1], "--files") == 0) {
    const auto second =
        static_cast<std::time_t>(std::strtoll(argv[2], nullptr, 10));
    const std::uint32_t seed = pal256::seedFromClock(second);
    return pal256::run(seed) == 0 && saveEditorFormats(seed) ? 0 : 1;
  }
  if (argc == 3 && std::strcmp(argv[1], "--ramps") == 0) {
    const auto second =
        static_cast<std::time_t>(std::strtoll(argv[2], nullptr, 10));
    return writeRamps(pal256::seedFromClock(second)) ? 0 : 1;
  }
  if (argc != 3) {
    (void)std::fputs(
        "usage: pal256_web_reference FIRST COUNT | --files SECOND | --ramps "
        "SECOND\n"
        "       pal256_web_reference --picture PICTURE.pam --second SECOND "
        "--map nearest|floyd-steinberg|ordered\n"
        "       pal256_web_reference --find PICTURE.pam --from S --seconds N\n"
        "       pal256_web_reference --find-colours '#rrggbb,...' --from S "
        "--seconds N\n"
        "       pal256_web_reference --keep S.N,S.N,... --second S --files\n",
        stderr);
    return 2;
  }
  const auto first =
      static_cast<std::uint32_t>(std::strtoull(argv[1], nullptr, 10));
  const unsigned long count = std::strtoul(argv[2], nullptr, 10);
  for (unsigned long i = 0; i < count; ++i) {
    if (!writeSeed(first + static_cast<std::uint32_t>(i))) {
      return 1;
    }
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
