/*
 * Gives the palette's plain bytes, unchanged, as the ACT file's.
 */
#include "formats/act_file.h"

namespace pal256 {

PaletteBytes encodeActFile(const Palette& palette) {
  return paletteBytes(palette);
}

}  // namespace pal256
