// The browser page's core: pal256's palette and the bytes of both files for
// any seed, compiled to WebAssembly from the same sources as the command,
// and where its parts and ramps lie. It imports nothing; the page reads the
// bytes out of its memory. The editors' formats are the second module's
// (wasm_picture.cpp), which the page loads when one is first saved.
#include <array>
#include <cstddef>
#include <cstdint>

#include "formats/act_file.h"
#include "formats/pcx_swatch.h"
#include "palette/generator.h"
#include "palette/palette.h"
#include "web/ramp_bytes.h"

namespace {

// What the last calls computed, where the page can read it.
// NOLINTBEGIN: the module's only state
pal256::RampTable ramps;
// The ramps that show, for the page: their count, then first entry, base
// entry and end of each.
pal256::RampBytes rampBytes{};
pal256::PaletteBytes actBytes;
pal256::PcxSwatchBytes pcxBytes;
// NOLINTEND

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
  pal256::Palette made;  // local while it is made: quicker than the global
  pal256::generatePalette(made, seed, ramps);
  actBytes = pal256::encodeActFile(made);
  pcxBytes = pal256::encodePcxSwatch(made);
  return actBytes.data();
}

/// Where the PCX file's 1153 bytes of the last pal256_make are.
[[clang::export_name("pal256_pcx")]] const std::uint8_t* pal256Pcx() {
  return pcxBytes.data();
}

/// The ramps of the last pal256_make's palette that show: a count, then
/// each ramp's first entry, base colour's entry and the entry after it
/// (245 for one the black tail cuts short), a byte each.
[[clang::export_name("pal256_ramps")]] const std::uint8_t* pal256Ramps() {
  pal256::putRampBytes(ramps, rampBytes);
  return rampBytes.data();
}

/// Where a palette's parts begin, a byte each: the grey scale (its first
/// entry, 11, is black), the first ramp and the black tail.
[[clang::export_name("pal256_parts")]] const std::uint8_t* pal256Parts() {
  static constexpr std::uint8_t kParts[] = {pal256::kFirstGreyEntry,
                                            pal256::kFirstRampEntry,
                                            pal256::kFirstTailEntry};
  return kParts;
}

}  // extern "C"
