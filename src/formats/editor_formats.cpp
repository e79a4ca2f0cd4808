/*
 * Writes a palette as JASC-PAL, hex list, Adobe Swatch Exchange and GIMP palette bytes. The append
 * helpers store at a given place and return the next one, so each encoder threads a single offset
 * through its calls in file order; where calls are nested, the inner one writes first. The helpers
 * take no capacity, so the constants in the header must cover the longest output. The ASE and GIMP
 * encoders walk the parts that paletteParts makes of the ramps table and take their entries in
 * that order.
 */
#include "formats/editor_formats.h"

#include <cstring>
#include <vector>

#include "palette/palette_parts.h"

namespace pal256 {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Appends `text` (its characters, not its NUL) at `at`; returns the next
// place.
std::size_t append(std::uint8_t* bytes, std::size_t at, const char* text) {
  for (; *text != '\0'; ++text) {
    bytes[at++] = static_cast<std::uint8_t>(*text);
  }
  return at;
}

// Appends `value` (up to 99999: a channel, or a run number) in decimal,
// without leading zeros.
std::size_t appendDecimal(std::uint8_t* bytes, std::size_t at, unsigned value) {
  // The remainders come lowest digit first, so they are kept here and written backwards: 254 is
  // stored as 4, 5, 2.
  char digits[5] = {};
  int count = 0;
  // The body runs before the test, so 0 still gives one digit, "0".
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0 && count < 5);
  while (count > 0) {
    bytes[at++] = static_cast<std::uint8_t>(digits[--count]);
  }
  return at;
}

// Appends `value` (0 to 999) in three places, filled with `fill` on the
// left: ' ' for GIMP's aligned channels, '0' for names that sort in order.
std::size_t appendThree(std::uint8_t* bytes, std::size_t at, unsigned value,
                        char fill) {
  const unsigned places[] = {100, 10, 1};
  bool leading = true;
  for (const unsigned place : places) {
    const unsigned digit = value / place % 10;
    // A zero is filled only while all places before it were zeros, and the last place is a digit
    // in any case: with ' ', 7 gives "  7", 0 gives "  0", and 105 keeps its middle zero.
    leading = leading && digit == 0 && place != 1;
    bytes[at++] = leading ? static_cast<std::uint8_t>(fill)
                          : static_cast<std::uint8_t>('0' + digit);
  }
  return at;
}

std::size_t appendU16Be(std::uint8_t* bytes, std::size_t at,
                        std::uint32_t value) {
  bytes[at] = static_cast<std::uint8_t>((value >> 8U) & 0xFFU);
  bytes[at + 1] = static_cast<std::uint8_t>(value & 0xFFU);
  return at + 2;
}

std::size_t appendU32Be(std::uint8_t* bytes, std::size_t at,
                        std::uint32_t value) {
  // The inner call stores the high half and returns where the low half goes; appendU16Be masks off
  // the bits above it. 0x3F800000 becomes 3F 80 00 00.
  return appendU16Be(bytes, appendU16Be(bytes, at, value >> 16U), value);
}

// "rrggbb" for `entry`, into `text` (room for 7).
void hexOf(const PaletteEntry& entry, char (&text)[7]) {
  const std::uint8_t channels[] = {entry.r, entry.g, entry.b};
  for (std::size_t i = 0; i < 3; ++i) {
    // The high four bits come first: 0xEB gives 'e', then 'b'.
    text[2 * i] = kHexDigits[channels[i] >> 4U];
    text[2 * i + 1] = kHexDigits[channels[i] & 0xFU];
  }
  text[6] = '\0';
}

// Appends the name of entry `index`: "012 #ebebeb", which sorts by entry.
std::size_t appendEntryName(std::uint8_t* bytes, std::size_t at,
                            std::size_t index, const PaletteEntry& entry) {
  char hex[7];
  hexOf(entry, hex);
  at = appendThree(bytes, at, static_cast<unsigned>(index), '0');
  // Three digits, " #" and six hex digits make 11 characters, which with a NUL are the 12 units of
  // kAseNameUnits.
  return append(bytes, append(bytes, at, " #"), hex);
}

// Appends an ASE block's name: its length in UTF-16 units with the NUL,
// then the ASCII `name` as UTF-16BE and the NUL.
std::size_t appendAseName(std::uint8_t* bytes, std::size_t at,
                          const std::uint8_t* name, std::size_t length) {
  // The count takes in the NUL, though `length` does not: "greys" is stored as 6 units.
  at = appendU16Be(bytes, at, static_cast<std::uint32_t>(length + 1));
  for (std::size_t i = 0; i < length; ++i) {
    at = appendU16Be(bytes, at, name[i]);
  }
  return appendU16Be(bytes, at, 0);
}

// Appends the name a part's group has in the ASE file: "blacks", "greys",
// "ramp 3", "blacks at the end".
std::size_t appendGroupName(std::uint8_t* bytes, std::size_t at,
                            const PalettePart& part) {
  switch (part.kind) {
    case PalettePart::Kind::kBlacks:
      return append(bytes, at, "blacks");
    case PalettePart::Kind::kGreys:
      return append(bytes, at, "greys");
    case PalettePart::Kind::kTail:
      return append(bytes, at, "blacks at the end");
    default:
      // Ramps are told apart by their number alone, so the name's length varies with its digits.
      return appendDecimal(bytes, append(bytes, at, "ramp "),
                           static_cast<unsigned>(part.ramp));
  }
}

}  // namespace

JascPalBytes encodeJascPal(const Palette& palette) {
  JascPalBytes pal;
  std::size_t at = append(pal.bytes.data(), 0, "JASC-PAL\r\n0100\r\n256\r\n");
  for (const PaletteEntry& entry : palette.entries) {
    at = appendDecimal(pal.bytes.data(), at, entry.r);
    at = append(pal.bytes.data(), at, " ");
    at = appendDecimal(pal.bytes.data(), at, entry.g);
    at = append(pal.bytes.data(), at, " ");
    at = appendDecimal(pal.bytes.data(), at, entry.b);
    at = append(pal.bytes.data(), at, "\r\n");
  }
  pal.size = at;
  return pal;
}

HexListBytes encodeHexList(const Palette& palette) {
  // Each line is six digits and a line feed, 7 bytes, so 256 lines fill the array exactly and no
  // separate size is needed.
  HexListBytes hex{};
  std::size_t at = 0;
  for (const PaletteEntry& entry : palette.entries) {
    char text[7];
    hexOf(entry, text);
    at = append(hex.data(), at, text);
    hex[at++] = '\n';
  }
  return hex;
}

AseBytes encodeAseSwatches(const Palette& palette, const RampTable& ramps) {
  AseBytes ase{};
  std::uint8_t* const bytes = ase.bytes.data();
  std::size_t at = append(bytes, 0, "ASEF");
  at = appendU16Be(bytes, at, 1);  // version 1.0
  at = appendU16Be(bytes, at, 0);
  // The parts are needed before the first block, since the header counts them: six parts, as three
  // ramps give, make 256 + 2 * 6 = 268 blocks.
  const std::vector<PalettePart> parts = paletteParts(ramps);
  // Each colour a block, and each part a group's start and end.
  at = appendU32Be(bytes, at,
                   static_cast<std::uint32_t>(kPaletteSize + 2 * parts.size()));
  for (const PalettePart& part : parts) {
    // The name is made aside first because the block's length, which depends on it, is stored
    // before it: "blacks" gives 2 + 2 * 7 = 16.
    std::array<std::uint8_t, kAseGroupNameUnits> group{};
    const std::size_t groupLength = appendGroupName(group.data(), 0, part);
    at = appendU16Be(bytes, at, 0xC001);  // a group's start
    at = appendU32Be(bytes, at,
                     static_cast<std::uint32_t>(2 + 2 * (groupLength + 1)));
    at = appendAseName(bytes, at, group.data(), groupLength);
    // The parts must cover each entry exactly once, or the 256 colour blocks counted in the header
    // would not match those written.
    for (std::size_t index = part.first; index < part.end; ++index) {
      const PaletteEntry& entry = palette.entries[index];
      std::array<std::uint8_t, kAseNameUnits> name{};
      // The 20 in the length below is the unit count (2), the model (4), three floats (12) and the
      // colour type (2); with 12 name units the block's length is 44.
      const std::size_t length = appendEntryName(name.data(), 0, index, entry);
      at = appendU16Be(bytes, at, 0x0001);  // a colour
      at = appendU32Be(bytes, at,
                       static_cast<std::uint32_t>(20 + 2 * (length + 1)));
      at = appendAseName(bytes, at, name.data(), length);
      at = append(bytes, at, "RGB ");
      for (const std::uint8_t channel : {entry.r, entry.g, entry.b}) {
        const float value = static_cast<float>(channel) / 255.0F;
        std::uint32_t bits = 0;
        static_assert(sizeof bits == sizeof value);
        // Copying the bytes gives the float's bit pattern without an aliasing violation;
        // appendU32Be then fixes the byte order whatever the machine's own is. Channel 255 is 1.0,
        // stored as 3F 80 00 00.
        std::memcpy(&bits, &value, sizeof bits);
        at = appendU32Be(bytes, at, bits);
      }
      at = appendU16Be(bytes, at, 2);  // normal
    }
    // The inner call writes the block type, the outer one the zero length after it.
    at = appendU32Be(bytes, appendU16Be(bytes, at, 0xC002), 0);  // its end
  }
  ase.size = at;
  return ase;
}

GimpPaletteBytes encodeGimpPalette(const Palette& palette,
                                   const RampTable& ramps, int runNumber) {
  GimpPaletteBytes gpl;
  std::uint8_t* const bytes = gpl.bytes.data();
  std::size_t at = append(bytes, 0, "GIMP Palette\nName: pal256_");
  at = appendDecimal(bytes, at, static_cast<unsigned>(runNumber));
  at = append(bytes, at, "\nColumns: 16\n#\n");
  for (const PalettePart& part : paletteParts(ramps)) {
    for (std::size_t index = part.first; index < part.end; ++index) {
      const PaletteEntry& entry = palette.entries[index];
      at = appendThree(bytes, at, entry.r, ' ');
      // The separating space is written by the inner call, so the channel starts one place further
      // on.
      at = appendThree(bytes, append(bytes, at, " "), entry.g, ' ');
      at = appendThree(bytes, append(bytes, at, " "), entry.b, ' ');
      at = appendEntryName(bytes, append(bytes, at, "\t"), index, entry);
      // Both black parts get the same word here, while the ASE file gives their groups different
      // names.
      if (part.kind == PalettePart::Kind::kBlacks ||
          part.kind == PalettePart::Kind::kTail) {
        at = append(bytes, at, " black");
      } else if (part.kind == PalettePart::Kind::kGreys) {
        at = append(bytes, at, " grey");
      } else if (part.kind == PalettePart::Kind::kRamp) {
        at = appendDecimal(bytes, append(bytes, at, " ramp "),
                           static_cast<unsigned>(part.ramp));
        // A base at or past the part's end, as when it falls in the black tail, matches no index
        // here, and that ramp has no line marked "base".
        if (index == part.base) {
          at = append(bytes, at, " base");
        }
      }
      at = append(bytes, at, "\n");
    }
  }
  gpl.size = at;
  return gpl;
}

}  // namespace pal256
