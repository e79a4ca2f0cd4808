#include "app/run.h"

#include <cstdio>

#include "formats/act_file.h"
#include "formats/pcx_swatch.h"
#include "palette/generator.h"
#include "palette/palette.h"
#include "save/save_file.h"

namespace pal256 {
namespace {

// The names are built in place. (What a run allocates, it allocates for a
// save: a folder's default access-control list, a replaced file's extended
// attributes.) The longest name is "pal256_32767.pcx" and its zero.
constexpr std::size_t kNameSize = 32;
static_assert(kNameSize > sizeof "pal256_32767.pcx");

// Reports a failed save on stderr; returns whether the save worked.
bool reportSave(const char* name, SaveResult result) {
  if (result.ok()) {
    return true;
  }
  (void)std::fprintf(stderr, "pal256: cannot write '%s': %s\n", name,
                     saveErrorText(result));
  return false;
}

}  // namespace

std::uint32_t seedFromClock(std::time_t now) {
  // Keep the low 32 bits, whatever the width and sign of time_t.
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now));
}

SaveResult writeActFile(const char* name, const Palette& palette) {
  const PaletteBytes bytes = encodeActFile(palette);
  return saveFile(name, bytes.data(), bytes.size());
}

SaveResult writePcxSwatch(const char* name, const Palette& palette) {
  const PcxSwatchBytes bytes = encodePcxSwatch(palette);
  return saveFile(name, bytes.data(), bytes.size());
}

int run(std::uint32_t runSeed) {
  Palette palette;
  generatePalette(palette, runSeed);

  // "%d" gives the digits alone: no sign, padding or leading zeros. The
  // number is 0 to 32767, so neither name can be cut short.
  const int number = runNumber(runSeed);
  char pcxName[kNameSize];
  char actName[kNameSize];
  (void)std::snprintf(pcxName, sizeof pcxName, "pal256_%d.pcx", number);
  (void)std::snprintf(actName, sizeof actName, "act256_%d.act", number);

  // Both saves are attempted, in this order, whatever the first one did,
  // and nothing from outside ends the run between or during them.
  const SignalsHeld signalsHeld;
  const bool pcxSaved = reportSave(pcxName, writePcxSwatch(pcxName, palette));
  const bool actSaved = reportSave(actName, writeActFile(actName, palette));
  return pcxSaved && actSaved ? 0 : 1;
}

}  // namespace pal256
