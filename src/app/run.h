// One run of pal256: generate, number, name, save.
#pragma once

#include <cstdint>
#include <ctime>

#include "palette/palette.h"
#include "save/save_file.h"

namespace pal256 {

/// The run's seed: the clock's whole seconds since the Unix epoch (UTC),
/// low 32 bits.
std::uint32_t seedFromClock(std::time_t now);

/// Generates the palette for `runSeed` and saves it in the working directory
/// as "pal256_N.pcx" and then "act256_N.act", N being the run number. Prints
/// nothing on success; a file that cannot be saved is reported on stderr and
/// the other is still saved. Returns the exit status: 0, or 1 if any file
/// could not be saved.
int run(std::uint32_t runSeed);

/// Saves `palette` as an ACT colour table named `name`.
SaveResult writeActFile(const char* name, const Palette& palette);

/// Saves `palette` as a PCX swatch named `name`.
SaveResult writePcxSwatch(const char* name, const Palette& palette);

}  // namespace pal256
