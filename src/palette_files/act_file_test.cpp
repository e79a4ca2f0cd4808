/*
 * Checks the ACT encoding byte by byte on a sample palette, then on a generated one, and finally
 * as written to disk in a temporary directory, where the file must equal the encoder's output.
 */
#include "palette_files/act_file.h"

#include <gtest/gtest.h>

#include "palette/generator.h"
#include "test_support/sample_palettes.h"
#include "test_support/temp_dir.h"

namespace pal256 {
namespace {

using testing::distinctPalette;

TEST(ActFileTest, BytesAreTheEntriesInOrderRedFirst) {
  const PaletteBytes bytes = encodeActFile(distinctPalette());
  ASSERT_EQ(bytes.size(), 768u);
  for (std::size_t i = 0; i < kPaletteSize; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(bytes[3 * i], i);
    EXPECT_EQ(bytes[3 * i + 1], 255 - i);
    // The cast wraps modulo 256: entry 171 gives 171 * 7 + 3 = 1200, stored as 176.
    EXPECT_EQ(bytes[3 * i + 2], static_cast<std::uint8_t>(i * 7 + 3));
  }
}

TEST(ActFileTest, GeneratedPaletteHasBlackEnds) {
  Palette palette;
  generatePalette(palette, 1765432100u);
  const PaletteBytes bytes = encodeActFile(palette);
  // 36 bytes are entries 0 to 11, and byte 735 = 3 * 245 starts the black tail, entries 245 to
  // 255.
  for (std::size_t i = 0; i < 36; ++i) {
    EXPECT_EQ(bytes[i], 0) << i;
  }
  for (std::size_t i = 735; i < 768; ++i) {
    EXPECT_EQ(bytes[i], 0) << i;
  }
}

TEST(ActFileTest, WritesExactlyTheEncodedBytes) {
  testing::TempDir dir;
  const std::string path = dir / "act256_38.act";
  ASSERT_TRUE(writeActFile(path.c_str(), distinctPalette()).ok());
  const PaletteBytes expected = encodeActFile(distinctPalette());
  EXPECT_EQ(testing::readFile(path),
            std::vector<std::uint8_t>(expected.begin(), expected.end()));
}

}  // namespace
}  // namespace pal256
