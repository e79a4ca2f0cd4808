// The ACT colour table: the palette's 768 bytes and nothing else.
//
//   offset  size  content
//   0       768   entries 0..255 in index order, each as R, G, B
//
// There is no header, signature, colour count or transparency field.
#pragma once

#include "palette/palette.h"

namespace pal256 {

inline constexpr std::size_t kActFileSize = kPaletteByteSize;

/// Returns the ACT file's bytes for `palette`.
PaletteBytes encodeActFile(const Palette& palette);

}  // namespace pal256
