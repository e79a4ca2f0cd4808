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
//     pal256_N_512.png, pal256_N.pal, pal256_N.hex, pal256_N.ase and
//     pal256_N.gpl;
//   pal256_web_reference --ramps SECOND
//     writes the ramps of SECOND's palette that show, one line each: first
//     entry, base colour's entry, and the entry after the ramp.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/run.h"
#include "palette/generator.h"
#include "palette/palette.h"
#include "palette_files/act_file.h"
#include "palette_files/editor_formats.h"
#include "palette_files/pcx_swatch.h"
#include "palette_files/png_image.h"
#include "save/save_file.h"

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

// Saves the editors' formats of the palette of `seed` in the working
// directory. Returns whether all were saved.
bool saveEditorFormats(std::uint32_t seed) {
  pal256::Palette palette;
  pal256::generatePalette(palette, seed);
  const std::string stem = "pal256_" + std::to_string(pal256::runNumber(seed));
  const pal256::PngBytes small =
      pal256::encodePalettePng(palette, pal256::kPngSmallScale);
  const pal256::PngBytes large =
      pal256::encodePalettePng(palette, pal256::kPngLargeScale);
  const pal256::JascPalBytes pal = pal256::encodeJascPal(palette);
  const pal256::HexListBytes hex = pal256::encodeHexList(palette);
  const pal256::AseBytes ase = pal256::encodeAseSwatches(palette);
  const pal256::GimpPaletteBytes gpl =
      pal256::encodeGimpPalette(palette, pal256::runNumber(seed));
  const pal256::SignalsHeld signalsHeld;
  const auto save = [](const std::string& name, const std::uint8_t* bytes,
                       std::size_t size) {
    return pal256::saveFile(name.c_str(), bytes, size).ok();
  };
  return save(stem + ".png", small.bytes.data(), small.size) &&
         save(stem + "_512.png", large.bytes.data(), large.size) &&
         save(stem + ".pal", pal.bytes.data(), pal.size) &&
         save(stem + ".hex", hex.data(), hex.size()) &&
         save(stem + ".ase", ase.data(), ase.size()) &&
         save(stem + ".gpl", gpl.bytes.data(), gpl.size);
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

}  // namespace

int main(int argc, char** argv) {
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
        "SECOND\n",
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
