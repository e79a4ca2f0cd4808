// What the native build makes, for the browser page's tests to hold the
// WebAssembly core and the page to:
//
//   pal256_web_reference FIRST COUNT
//     writes, for each seed from FIRST on, its run number (2 bytes,
//     little-endian), the ACT file's 768 bytes and the PCX file's 1153 bytes
//     to standard output;
//   pal256_web_reference --files SECOND
//     saves in the working directory the two files a run at SECOND (since
//     1970, in whole seconds) saves, by the command's own run sequence.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/run.h"
#include "palette/generator.h"
#include "palette/palette.h"
#include "palette_files/act_file.h"
#include "palette_files/pcx_swatch.h"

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

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--files") == 0) {
    const auto second =
        static_cast<std::time_t>(std::strtoll(argv[2], nullptr, 10));
    return pal256::run(pal256::seedFromClock(second));
  }
  if (argc != 3) {
    (void)std::fputs(
        "usage: pal256_web_reference FIRST COUNT | --files SECOND\n", stderr);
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
