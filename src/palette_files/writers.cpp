// The two writers: each file's bytes, saved under its name. Kept apart from
// the encoders, which the browser page's WebAssembly core builds without any
// saving code.
#include "palette_files/act_file.h"
#include "palette_files/pcx_swatch.h"
#include "save/save_file.h"

namespace pal256 {

SaveResult writeActFile(const char* name, const Palette& palette) {
  const PaletteBytes bytes = encodeActFile(palette);
  return saveFile(name, bytes.data(), bytes.size());
}

SaveResult writePcxSwatch(const char* name, const Palette& palette) {
  const PcxSwatchBytes bytes = encodePcxSwatch(palette);
  return saveFile(name, bytes.data(), bytes.size());
}

}  // namespace pal256
