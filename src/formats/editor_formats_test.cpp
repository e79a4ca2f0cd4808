/*
 * Checks the four editor encoders by reading their output back. The text formats are cut up by
 * linesOf and compared a line at a time; the ASE bytes go through AseReader, which shares none of
 * the encoder's helpers. The expected parts come from partsOf, which works them out from the ramps
 * table without paletteParts, and rampTables supplies the tables that the ASE and GIMP tests use.
 * distinctPalette gives each entry its own colour, so one in the wrong place shows.
 */
#include "formats/editor_formats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "palette/generator.h"
#include "test_support/sample_palettes.h"

namespace pal256 {
namespace {

using testing::distinctPalette;

// Cuts `text` at each `end`. Characters after the last one are not returned but fail the check
// below, since `at` then stops short of the text's size; the failure is not fatal, so the caller
// still gets the lines found.
std::vector<std::string> linesOf(const std::string& text, const char* end) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t next = text.find(end); next != std::string::npos;
       next = text.find(end, at)) {
    lines.push_back(text.substr(at, next - at));
    // Steps over the whole line end, two characters for CR LF, so no part of it starts the next
    // line.
    at = next + std::strlen(end);
  }
  EXPECT_EQ(at, text.size()) << "the last line has no line end";
  return lines;
}

TEST(EditorFormatsTest, JascPalIsTheHeaderAndADecimalLineAnEntry) {
  const Palette palette = distinctPalette();
  const JascPalBytes pal = encodeJascPal(palette);
  // Only the first `size` bytes are the file; the rest of the array is spare room.
  const std::string text(pal.bytes.begin(), pal.bytes.begin() + pal.size);
  const std::vector<std::string> lines = linesOf(text, "\r\n");
  ASSERT_EQ(lines.size(), 259u);
  EXPECT_EQ(lines[0], "JASC-PAL");
  EXPECT_EQ(lines[1], "0100");
  EXPECT_EQ(lines[2], "256");
  // Entry 0 of the palette is 0, 255 - 0 and 0 * 7 + 3.
  EXPECT_EQ(lines[3], "0 255 3");
  for (std::size_t i = 0; i < kPaletteSize; ++i) {
    std::istringstream line(lines[3 + i]);
    unsigned r = 0;
    unsigned g = 0;
    unsigned b = 0;
    line >> r >> g >> b;
    // The stream is at its end only if the third number was the last thing on the line: a trailing
    // space or a fourth field would leave something unread.
    EXPECT_TRUE(line.eof()) << lines[3 + i];
    const PaletteEntry& entry = palette.entries[i];
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((std::vector<unsigned>{r, g, b}),
              (std::vector<unsigned>{entry.r, entry.g, entry.b}))
        << i;
  }
  // The right side is the place of the line feed in the first CR LF, so the two are equal only if
  // no line feed comes before it.
  EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1) << "a bare line feed";
}

TEST(EditorFormatsTest, HexListIsLowercaseRrggbbALine) {
  const Palette palette = distinctPalette();
  const HexListBytes hex = encodeHexList(palette);
  const std::vector<std::string> lines =
      linesOf(std::string(hex.begin(), hex.end()), "\n");
  ASSERT_EQ(lines.size(), 256u);
  EXPECT_EQ(lines[0], "00ff03");
  // 171 is 0xab, 255 - 171 = 84 is 0x54, and 171 * 7 + 3 = 1200 is 0x4b0, whose low byte is b0.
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

// The ramps tables the formats are tried with: those of generated
// palettes, and one such as a palette of kept ramps may have (a ramp of one
// entry, and a last ramp whose base the black tail hides).
std::vector<RampTable> rampTables() {
  std::vector<RampTable> tables;
  // The first and last seeds are the ends of the 32-bit range. The order matters: the name-sorting
  // test takes the table at index 1.
  for (const std::uint32_t seed : {0U, 1797000000U, 0xFFFFFFFFU}) {
    Palette palette;
    RampTable ramps;
    generatePalette(palette, seed, ramps);
    tables.push_back(ramps);
  }
  RampTable made;
  // Each span is given as first, base, end. The second holds entry 100 alone; the third ends at
  // 245, where the black tail begins, and has its base there too, so none of its own entries is
  // the base.
  made.spans[0] = {23, 30, 100};
  made.spans[1] = {100, 100, 101};
  made.spans[2] = {101, 245, 245};
  made.count = 3;
  tables.push_back(made);
  return tables;
}

// A palette's parts as the files name them, read from the ramps table:
// name, first entry, end, and a ramp's base (kPaletteSize for the rest).
struct NamedPart {
  std::string name;
  std::size_t first;
  std::size_t end;
  // One past the last index, so a part that is not a ramp never matches in the base check.
  std::size_t base = kPaletteSize;
};

// Puts the ramps between the fixed parts, numbered from 1 though the spans count from 0. The spans
// must run without a gap from 23 to 245 for the parts to cover all 256 entries.
std::vector<NamedPart> partsOf(const RampTable& ramps) {
  std::vector<NamedPart> parts = {{"blacks", 0, 11}, {"greys", 11, 23}};
  for (int i = 0; i < ramps.count; ++i) {
    const RampSpan& span = ramps.spans[static_cast<std::size_t>(i)];
    parts.push_back(
        {"ramp " + std::to_string(i + 1), span.first, span.end, span.base});
  }
  parts.push_back({"blacks at the end", 245, 256});
  return parts;
}

// Read back by the layout alone: big-endian fields, UTF-16BE names.
class AseReader {
 public:
  explicit AseReader(const AseBytes& ase)
      : bytes_(ase.bytes), size_(ase.size) {}
  std::uint32_t u16() { return next(2); }
  std::uint32_t u32() { return next(4); }
  std::string ascii(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
      text += static_cast<char>(next(1));
    }
    return text;
  }
  // A name: its length in units, then the units, the NUL kept.
  std::string name() {
    const std::uint32_t units = u16();
    std::string text;
    for (std::uint32_t u = 0; u < units; ++u) {
      // Keeps the low byte of each unit, which is enough for the ASCII names compared here.
      text += static_cast<char>(u16());
    }
    return text;
  }
  float f32() {
    const std::uint32_t bits = u32();
    float value = 0;
    // Undoes the encoder's step: the bits are first put together from big-endian bytes, then
    // copied into a float.
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  [[nodiscard]] std::size_t at() const { return at_; }
  [[nodiscard]] std::size_t size() const { return size_; }

 private:
  std::uint32_t next(int size) {
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i) {
      // Past the end it reads zeros but still moves on, so a file that is too short shows as at()
      // beyond size() instead of a read outside the data. The bytes C0 01 give 0xC001.
      value = (value << 8U) | (at_ < size_ ? bytes_[at_] : 0U);
      ++at_;
    }
    return value;
  }
  // A copy, because the tests build the reader from the temporary that encodeAseSwatches returns,
  // which is gone once that statement ends.
  std::array<std::uint8_t, kAseFileCapacity> bytes_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Each part of the palette a group of its own, in palette order; in each,
// one named RGB swatch an entry.
TEST(EditorFormatsTest, AseHoldsAGroupAPartAndANamedRgbSwatchAnEntry) {
  for (const RampTable& ramps : rampTables()) {
    SCOPED_TRACE(ramps.count);
    Palette palette = distinctPalette();
    palette.entries[12] = {0xEB, 0xEB, 0xEB};
    AseReader ase(encodeAseSwatches(palette, ramps));
    const std::vector<NamedPart> parts = partsOf(ramps);
    EXPECT_EQ(ase.ascii(4), "ASEF");
    EXPECT_EQ(ase.u16(), 1u);
    EXPECT_EQ(ase.u16(), 0u);
    EXPECT_EQ(ase.u32(), 256u + 2 * parts.size()) << "blocks";
    std::size_t entries = 0;
    for (const NamedPart& part : parts) {
      SCOPED_TRACE(part.name);
      EXPECT_EQ(ase.u16(), 0xC001u) << "a group's start";
      const std::uint32_t length = ase.u32();
      // A block's length counts what follows the length field, so the measuring starts here: for
      // "blacks", 2 bytes of unit count and 7 units of 2 make 16.
      const std::size_t start = ase.at();
      // The reader keeps the stored NUL, so the expected name needs one as well.
      EXPECT_EQ(ase.name(), part.name + '\0');
      EXPECT_EQ(ase.at() - start, length);
      for (std::size_t i = part.first; i < part.end; ++i, ++entries) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ase.u16(), 1u) << "a colour block";
        const std::uint32_t colourLength = ase.u32();
        const std::size_t colourStart = ase.at();
        const PaletteEntry& entry = palette.entries[i];
        char expected[40];
        (void)std::snprintf(expected, sizeof expected, "%03zu #%02x%02x%02x", i,
                            unsigned{entry.r}, unsigned{entry.g},
                            unsigned{entry.b});
        EXPECT_EQ(ase.name(), std::string(expected) + '\0');
        EXPECT_EQ(ase.ascii(4), "RGB ");
        for (const std::uint8_t channel : {entry.r, entry.g, entry.b}) {
          const float value = ase.f32();
          EXPECT_FLOAT_EQ(value * 255.0F, channel);
          // A program that multiplies by 255 and rounds must get the very channel back, not just a
          // near value.
          EXPECT_EQ(std::lround(value * 255.0F), channel);
        }
        EXPECT_EQ(ase.u16(), 2u) << "colour type";
        EXPECT_EQ(ase.at() - colourStart, colourLength);
      }
      EXPECT_EQ(ase.u16(), 0xC002u) << "a group's end";
      EXPECT_EQ(ase.u32(), 0u);
    }
    // The count runs on across the groups, so 256 here means that the parts left no entry out.
    EXPECT_EQ(entries, kPaletteSize);
    EXPECT_EQ(ase.at(), ase.size()) << "bytes left over or missing";
  }
}

// Names sort in palette order in programs that sort swatches by name: the
// index in three digits.
TEST(EditorFormatsTest, AseNamesSortInPaletteOrder) {
  Palette palette;
  palette.entries[12] = {0xEB, 0xEB, 0xEB};
  const RampTable ramps = rampTables()[1];
  AseReader ase(encodeAseSwatches(palette, ramps));
  std::vector<std::string> names;
  (void)ase.ascii(12);
  // The 12 header bytes are skipped above, so each turn starts at a block's type.
  while (ase.at() < ase.size()) {
    const std::uint32_t type = ase.u16();
    const std::uint32_t length = ase.u32();
    // Group blocks are passed over by their stored length; a group's end has length 0, so nothing
    // more is read.
    if (type != 1) {
      (void)ase.ascii(length);
      continue;
    }
    std::string name = ase.name();
    // Drops the NUL that name() keeps, so that the names compare equal to plain literals; the 18
    // bytes skipped next are the model, the floats and the colour type.
    name.pop_back();
    (void)ase.ascii(4 + 12 + 2);
    names.push_back(name);
  }
  ASSERT_EQ(names.size(), kPaletteSize);
  EXPECT_EQ(names[12], "012 #ebebeb");
  EXPECT_EQ(names[0], "000 #000000");
  // Text order equals index order only at a fixed width: "010" sorts after "009", while "10" would
  // sort before "9".
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
}

// The GIMP palette: its header, then each entry's channels right-aligned in
// three places and its name, as the ASE file names it, with its part.
TEST(EditorFormatsTest, GimpPaletteNamesEachEntryAndItsPartInOrder) {
  struct Case {
    int runNumber;
    const char* nameLine;
  };
  for (const RampTable& ramps : rampTables()) {
    // Run number 0 must still print a digit, and 32767 takes up all five digits the header allows
    // for.
    for (const Case& c :
         {Case{0, "Name: pal256_0"}, Case{32767, "Name: pal256_32767"}}) {
      SCOPED_TRACE(c.runNumber);
      const Palette palette = distinctPalette();
      const GimpPaletteBytes gpl =
          encodeGimpPalette(palette, ramps, c.runNumber);
      const std::vector<std::string> lines =
          linesOf(std::string(gpl.bytes.begin(),
                              gpl.bytes.begin() +
                                  static_cast<std::ptrdiff_t>(gpl.size)),
                  "\n");
      ASSERT_EQ(lines.size(), 4 + kPaletteSize);
      EXPECT_EQ(lines[0], "GIMP Palette");
      EXPECT_EQ(lines[1], c.nameLine);
      EXPECT_EQ(lines[2], "Columns: 16");
      EXPECT_EQ(lines[3], "#");
      for (const NamedPart& part : partsOf(ramps)) {
        for (std::size_t i = part.first; i < part.end; ++i) {
          const PaletteEntry& entry = palette.entries[i];
          char expected[64];
          (void)std::snprintf(
              expected, sizeof expected, "%3u %3u %3u\t%03zu #%02x%02x%02x",
              unsigned{entry.r}, unsigned{entry.g}, unsigned{entry.b}, i,
              unsigned{entry.r}, unsigned{entry.g}, unsigned{entry.b});
          // The first five letters match both "blacks" and "blacks at the end", which share one
          // word in this format; a ramp's name is used as it stands.
          std::string words = part.name.substr(0, 5) == "black" ? " black"
                              : part.name == "greys"            ? " grey"
                                                     : " " + part.name;
          // In the hand-made table the last ramp's base is 245, outside its own range, and entry
          // 245 is then met in the tail, so neither expects "base".
          if (i == part.base) {
            words += " base";
          }
          EXPECT_EQ(lines[4 + i], expected + words) << i;
        }
      }
    }
  }
  // The names the GIMP palette of the second of #t=1797000000 gives.
  Palette palette;
  RampTable ramps;
  generatePalette(palette, 1797000000U, ramps);
  const GimpPaletteBytes gpl = encodeGimpPalette(palette, ramps, 1);
  const std::string text(
      gpl.bytes.begin(),
      gpl.bytes.begin() + static_cast<std::ptrdiff_t>(gpl.size));
  EXPECT_NE(text.find("\t000 #000000 black\n"), std::string::npos);
  // Entry 11 is as black as entry 0 but is called grey: the word follows the entry's part, not its
  // colour.
  EXPECT_NE(text.find("\t011 #000000 grey\n"), std::string::npos);
  // The line feed straight after the number shows that entry 39 belongs to ramp 3 without being
  // its base.
  EXPECT_NE(text.find("\t039 #634ef0 ramp 3\n"), std::string::npos);
  EXPECT_NE(text.find("\t040 #"), std::string::npos);
  EXPECT_NE(text.find(" ramp 3 base\n"), std::string::npos);
}

}  // namespace
}  // namespace pal256
