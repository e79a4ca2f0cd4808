/*
 * Checks the ACT encoder on a palette whose channels at i are i, 255 - i and 7 i + 3 modulo 256,
 * so swapped channels or shifted entries show.
 */
#include "formats/act_file.h"

#include <gtest/gtest.h>

#include "test_support/sample_palettes.h"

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
    EXPECT_EQ(bytes[3 * i + 2], static_cast<std::uint8_t>(i * 7 + 3));
  }
}

}  // namespace
}  // namespace pal256
