#include "app/run.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "palette/generator.h"
#include "palette/palette.h"
#include "palette_files/act_file.h"
#include "palette_files/pcx_swatch.h"

namespace pal256 {
namespace {

// Reports a failed save on stderr; returns whether the save worked.
bool reportSave(const std::string& name, SaveResult result) {
  if (result.ok()) {
    return true;
  }
  (void)std::fprintf(stderr, "pal256: cannot write '%s': %s\n", name.c_str(),
                     std::strerror(result.systemError));
  return false;
}

}  // namespace

std::uint32_t seedFromClock(std::time_t now) {
  // Keep the low 32 bits, whatever the width and sign of time_t.
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now));
}

int run(std::uint32_t runSeed) {
  Palette palette;
  generatePalette(palette, runSeed);

  const std::string number = std::to_string(runNumber(runSeed));
  const std::string pcxName = "pal256_" + number + ".pcx";
  const std::string actName = "act256_" + number + ".act";

  // Both saves are attempted, in this order, whatever the first one did.
  const bool pcxSaved = reportSave(pcxName, writePcxSwatch(pcxName, palette));
  const bool actSaved = reportSave(actName, writeActFile(actName, palette));
  return pcxSaved && actSaved ? 0 : 1;
}

}  // namespace pal256
