#include "formats/editor_formats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "palette/generator.h"
#include "test_support/sample_palettes.h"

namespace pal256 {
namespace {

using testing::distinctPalette;

std::vector<std::string> linesOf(const std::string& text, const char* end) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t next = text.find(end); next != std::string::npos;
       next = text.find(end, at)) {
    lines.push_back(text.substr(at, next - at));
    at = next + std::strlen(end);
  }
  EXPECT_EQ(at, text.size()) << "the last line has no line end";
  return lines;
}

TEST(EditorFormatsTest, JascPalIsTheHeaderAndADecimalLineAnEntry) {
  const Palette palette = distinctPalette();
  const JascPalBytes pal = encodeJascPal(palette);
  const std::string text(pal.bytes.begin(), pal.bytes.begin() + pal.size);
  const std::vector<std::string> lines = linesOf(text, "\r\n");
  ASSERT_EQ(lines.size(), 259u);
  EXPECT_EQ(lines[0], "JASC-PAL");
  EXPECT_EQ(lines[1], "0100");
  EXPECT_EQ(lines[2], "256");
  EXPECT_EQ(lines[3], "0 255 3");
  for (std::size_t i = 0; i < kPaletteSize; ++i) {
    std::istringstream line(lines[3 + i]);
    unsigned r = 0;
    unsigned g = 0;
    unsigned b = 0;
    line >> r >> g >> b;
    EXPECT_TRUE(line.eof()) << lines[3 + i];
    const PaletteEntry& entry = palette.entries[i];
    EXPECT_EQ((std::vector<unsigned>{r, g, b}),
              (std::vector<unsigned>{entry.r, entry.g, entry.b}))
        << i;
  }
  EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1) << "a bare line feed";
}

TEST(EditorFormatsTest, HexListIsLowercaseRrggbbALine) {
  const Palette palette = distinctPalette();
  const HexListBytes hex = encodeHexList(palette);
  const std::vector<std::string> lines =
      linesOf(std::string(hex.begin(), hex.end()), "\n");
  ASSERT_EQ(lines.size(), 256u);
  EXPECT_EQ(lines[0], "00ff03");
  EXPECT_EQ(lines[171], "ab54b0");
  for (std::size_t i = 0; i < kPaletteSize; ++i) {
    const PaletteEntry& entry = palette.entries[i];
    char expected[8];
    (void)std::snprintf(expected, sizeof expected, "%02x%02x%02x",
                        unsigned{entry.r}, unsigned{entry.g},
                        unsigned{entry.b});
    EXPECT_EQ(lines[i], expected);
  }
}

// Read back by the layout alone: big-endian fields, UTF-16BE names.
class AseReader {
 public:
  explicit AseReader(const AseBytes& bytes) : bytes_(bytes) {}  // a copy
  std::uint32_t u16() { return next(2); }
  std::uint32_t u32() { return next(4); }
  std::string ascii(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
      text += static_cast<char>(next(1));
    }
    return text;
  }
  float f32() {
    const std::uint32_t bits = u32();
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  [[nodiscard]] std::size_t at() const { return at_; }

 private:
  std::uint32_t next(int size) {
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i) {
      value = (value << 8U) | (at_ < bytes_.size() ? bytes_[at_] : 0U);
      ++at_;
    }
    return value;
  }
  AseBytes bytes_;
  std::size_t at_ = 0;
};

TEST(EditorFormatsTest, AseHoldsOneNamedRgbSwatchAnEntry) {
  Palette palette = distinctPalette();
  palette.entries[12] = {0xEB, 0xEB, 0xEB};
  AseReader ase(encodeAseSwatches(palette));
  EXPECT_EQ(ase.ascii(4), "ASEF");
  EXPECT_EQ(ase.u16(), 1u);
  EXPECT_EQ(ase.u16(), 0u);
  EXPECT_EQ(ase.u32(), 256u);
  for (std::size_t i = 0; i < kPaletteSize; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ase.u16(), 1u) << "a colour block";
    const std::uint32_t length = ase.u32();
    const std::size_t start = ase.at();
    const std::uint32_t units = ase.u16();
    std::string name;
    for (std::uint32_t u = 0; u < units; ++u) {
      name += static_cast<char>(ase.u16());
    }
    const PaletteEntry& entry = palette.entries[i];
    char expected[16];
    (void)std::snprintf(expected, sizeof expected, "%03zu #%02x%02x%02x", i,
                        unsigned{entry.r}, unsigned{entry.g},
                        unsigned{entry.b});
    EXPECT_EQ(name, std::string(expected) + '\0');
    EXPECT_EQ(length, 20 + 2 * units);
    EXPECT_EQ(ase.ascii(4), "RGB ");
    for (const std::uint8_t channel : {entry.r, entry.g, entry.b}) {
      const float value = ase.f32();
      EXPECT_FLOAT_EQ(value * 255.0F, channel);
      EXPECT_EQ(std::lround(value * 255.0F), channel);
    }
    EXPECT_EQ(ase.u16(), 2u) << "colour type";
    EXPECT_EQ(ase.at() - start, length);
  }
  EXPECT_EQ(ase.at(), kAseFileSize) << "bytes left over or missing";
}

// Names sort in palette order in programs that sort swatches by name: the
// index in three digits.
TEST(EditorFormatsTest, AseNamesSortInPaletteOrder) {
  Palette palette;
  palette.entries[12] = {0xEB, 0xEB, 0xEB};
  AseReader ase(encodeAseSwatches(palette));
  std::vector<std::string> names;
  (void)ase.ascii(12);
  for (std::size_t i = 0; i < kPaletteSize; ++i) {
    (void)ase.ascii(6);
    const std::uint32_t units = ase.u16();
    std::string name;
    for (std::uint32_t u = 0; u + 1 < units; ++u) {
      name += static_cast<char>(ase.u16());
    }
    (void)ase.ascii(2 + 4 + 12 + 2);
    names.push_back(name);
  }
  EXPECT_EQ(names[12], "012 #ebebeb");
  EXPECT_EQ(names[0], "000 #000000");
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
}

// The GIMP palette: its header, then each entry's channels right-aligned in
// three places and its name, as the ASE file names it.
TEST(EditorFormatsTest, GimpPaletteNamesEachEntryInOrder) {
  struct Case {
    int runNumber;
    const char* nameLine;
  };
  for (const Case& c :
       {Case{0, "Name: pal256_0"}, Case{32767, "Name: pal256_32767"}}) {
    SCOPED_TRACE(c.runNumber);
    const Palette palette = distinctPalette();
    const GimpPaletteBytes gpl = encodeGimpPalette(palette, c.runNumber);
    const std::vector<std::string> lines = linesOf(
        std::string(gpl.bytes.begin(),
                    gpl.bytes.begin() + static_cast<std::ptrdiff_t>(gpl.size)),
        "\n");
    ASSERT_EQ(lines.size(), 4 + kPaletteSize);
    EXPECT_EQ(lines[0], "GIMP Palette");
    EXPECT_EQ(lines[1], c.nameLine);
    EXPECT_EQ(lines[2], "Columns: 16");
    EXPECT_EQ(lines[3], "#");
    for (std::size_t i = 0; i < kPaletteSize; ++i) {
      const PaletteEntry& entry = palette.entries[i];
      char expected[32];
      (void)std::snprintf(
          expected, sizeof expected, "%3u %3u %3u\t%03zu #%02x%02x%02x",
          unsigned{entry.r}, unsigned{entry.g}, unsigned{entry.b}, i,
          unsigned{entry.r}, unsigned{entry.g}, unsigned{entry.b});
      EXPECT_EQ(lines[4 + i], expected) << i;
    }
  }
}

}  // namespace
}  // namespace pal256
