/*
 * Saves a palette as an ACT file: its 768 colour bytes alone, without header or trailer.
 */
#include "palette_files/act_file.h"

namespace pal256 {

PaletteBytes encodeActFile(const Palette& palette) {
  return paletteBytes(palette);
}

SaveResult writeActFile(const char* name, const Palette& palette) {
  const PaletteBytes bytes = encodeActFile(palette);
  return saveFile(name, bytes.data(), bytes.size());
}

}  // namespace pal256
