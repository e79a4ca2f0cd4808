/*
 * Checks the byte image at both ends and by a round trip, on two sample palettes.
 */
#include "palette/palette.h"

#include <gtest/gtest.h>

#include "test_support/sample_palettes.h"

namespace pal256 {
namespace {

TEST(PaletteTest, ByteImageReadsBackToThePalette) {
  for (const Palette& palette :
       {testing::distinctPalette(), testing::generatedPalette(1797000000u)}) {
    const PaletteBytes bytes = paletteBytes(palette);
    EXPECT_EQ(bytes[0], palette.entries[0].r);
    // Entry 255 starts at byte 765, so its blue is byte 767.
    EXPECT_EQ(bytes[767], palette.entries[255].b);
    EXPECT_EQ(paletteOf(bytes).entries, palette.entries);
  }
}

}  // namespace
}  // namespace pal256
