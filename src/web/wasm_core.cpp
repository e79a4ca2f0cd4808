// The browser page's core: pal256's palette and the bytes of both files for
// any seed, compiled to WebAssembly from the same sources as the command.
// It imports nothing; the page reads the bytes out of its memory.
#include <cstdint>

#include "palette/generator.h"
#include "palette/palette.h"
#include "palette_files/act_file.h"
#include "palette_files/pcx_swatch.h"

namespace {

// What the last call computed, where the page can read it.
pal256::PaletteBytes actBytes;    // NOLINT: the module's only state
pal256::PcxSwatchBytes pcxBytes;  // NOLINT

}  // namespace

extern "C" {

/// The run number of `seed`: the N in both file names.
[[clang::export_name("pal256_run_number")]] int pal256RunNumber(
    std::uint32_t seed) {
  return pal256::runNumber(seed);
}

/// Makes the palette of `seed` and both files' bytes; returns where the ACT
/// file's 768 bytes are (the palette itself, entry 0 first, R, G, B).
[[clang::export_name("pal256_make")]] const std::uint8_t* pal256Make(
    std::uint32_t seed) {
  pal256::Palette palette;
  pal256::generatePalette(palette, seed);
  actBytes = pal256::encodeActFile(palette);
  pcxBytes = pal256::encodePcxSwatch(palette);
  return actBytes.data();
}

/// Where the PCX file's 1153 bytes of the last pal256_make are.
[[clang::export_name("pal256_pcx")]] const std::uint8_t* pal256Pcx() {
  return pcxBytes.data();
}

}  // extern "C"
