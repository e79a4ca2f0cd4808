// The page's second WebAssembly module, compiled only once it is first
// needed: the picture redrawn in a palette (the first module's, passed in),
// a band of rows at a time, and its PNG and PCX files; the editors'
// formats; the palettes made of kept ramps; the search for the palettes
// nearest a picture or colours. The same code as the native build's. It
// imports nothing; its memory grows as the picture needs.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <numeric>
#include <optional>
#include <vector>

#include "formats/act_file.h"
#include "formats/editor_formats.h"
#include "formats/palette_png.h"
#include "formats/pcx_swatch.h"
#include "palette/kept_ramps.h"
#include "palette/palette.h"
#include "picture/pcx_picture.h"
#include "picture/picture_map.h"
#include "picture/picture_name.h"
#include "picture/picture_png.h"
#include "picture/picture_shrink.h"
#include "search/palette_search.h"
#include "web/ramp_bytes.h"

// Memory for the standard containers: blocks of a few sizes, 4, 5, 6 or 7
// times a power of two (so at most a quarter of a block goes unused), each
// kept for reuse once freed; taken from the end of the memory, which grows
// as needed. A few large buffers and the search's lists are all the module
// allocates, so this is all the allocator it needs, in a fraction of the C
// library's size. Out of memory stops the module (a trap), which the page
// catches.
extern "C" unsigned char __heap_base;  // NOLINT: where the linker ends data

namespace {

constexpr std::size_t kHeader = 16;  // a block's size class, and alignment
constexpr std::size_t kWasmPage = 65536;
constexpr int kClasses = 4 * 32;

// NOLINTBEGIN: the allocator's state
std::uintptr_t heapEnd = 0;
void* freeBlocks[kClasses] = {};
// NOLINTEND

// The smallest class whose blocks hold `size` bytes, and their size.
int classOf(std::size_t size, std::size_t& blockSize) {
  int shift = 4;
  while ((std::size_t{8} << shift) < size) {
    ++shift;
  }
  for (std::size_t quarters = 4;; ++quarters) {
    blockSize = quarters << shift;
    if (blockSize >= size) {
      return shift * 4 + static_cast<int>(quarters - 4);
    }
  }
}

}  // namespace

void* operator new(std::size_t size) {
  std::size_t blockSize = 0;
  const int sizeClass = classOf(size + kHeader, blockSize);
  auto* block = static_cast<unsigned char*>(freeBlocks[sizeClass]);
  if (block != nullptr) {
    void* next = nullptr;  // kept in the freed block's first bytes
    std::memcpy(&next, block + kHeader, sizeof next);
    freeBlocks[sizeClass] = next;
    return block + kHeader;
  }
  if (heapEnd == 0) {
    heapEnd = (reinterpret_cast<std::uintptr_t>(&__heap_base) + kHeader - 1) &
              ~std::uintptr_t{kHeader - 1};
  }
  const std::uintptr_t start = heapEnd;
  heapEnd += blockSize;
  const std::size_t have = __builtin_wasm_memory_size(0) * kWasmPage;
  if (heapEnd < start ||
      (heapEnd > have &&
       __builtin_wasm_memory_grow(
           0, (heapEnd - have + kWasmPage - 1) / kWasmPage) == SIZE_MAX)) {
    __builtin_trap();
  }
  block = reinterpret_cast<unsigned char*>(start);
  std::memcpy(block, &sizeClass, sizeof sizeClass);
  return block + kHeader;
}

void operator delete(void* memory) noexcept {
  if (memory == nullptr) {
    return;
  }
  unsigned char* block = static_cast<unsigned char*>(memory) - kHeader;
  int sizeClass = 0;
  std::memcpy(&sizeClass, block, sizeof sizeClass);
  std::memcpy(memory, &freeBlocks[sizeClass], sizeof(void*));
  freeBlocks[sizeClass] = block;
}
void operator delete(void* memory, std::size_t /*size*/) noexcept {
  operator delete(memory);
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete[](void* memory) noexcept { operator delete(memory); }

namespace {

// NOLINTBEGIN: the module's only state
std::uint32_t width = 0;
std::uint32_t height = 0;
// The picture, RGBA, and the picture in the palette: made without being
// cleared first, as the page writes every byte of the first and the
// mapping every byte of the second.
std::unique_ptr<std::uint8_t[]> pixels;
std::unique_ptr<std::uint8_t[]> indices;
std::vector<std::uint8_t> band;     // the last band's colours, RGBA
std::vector<std::uint8_t> small;    // the last small copy made, RGBA
std::vector<std::uint8_t> file;     // the last file made
pal256::PaletteBytes paletteBytes;  // where the page puts the palette
pal256::RampBytes rampBytes{};
// The ramps kept, as the page puts them, and the last palette made of them.
std::array<std::uint32_t, 2 * pal256::kMaxShownRamps> keptPairs{};
pal256::PaletteBytes keptAct{};
pal256::PcxSwatchBytes keptPcx{};
// What a search comes near, and what it found last.
std::vector<pal256::FitTarget> targets;
// Targets passed to another module: a picture has at most a bin each.
constexpr std::size_t kMostTargets = 16 * 16 * 16;
std::array<std::uint32_t, 4 * kMostTargets> targetWords{};
std::unique_ptr<pal256::SecondSearch> secondSearch;  // the search under way
std::array<std::uint8_t, 3 * 16> searchColours{};
std::array<std::uint32_t, 3 * pal256::kFoundCount> searchFound{};
pal256::Palette palette;
std::uint32_t colours[pal256::kPaletteSize];  // each entry's RGBA as drawn
std::optional<pal256::PictureMapper> mapper;
std::optional<pal256::PicturePngWriter> png;        // the file being
std::optional<pal256::PicturePcxWriter> pcxWriter;  // written
std::uint32_t mappedRows = 0;
// A picture's file name, as the page puts it: room for 255 characters of
// four bytes, more than a file system's name takes.
char fileName[1024];
std::uint32_t fileNameSize = 0;
char name[pal256::kPictureNameMax];
std::vector<std::uint8_t> formatBytes;  // the last editors' format made
// NOLINTEND

}  // namespace

extern "C" {

/// Makes room for a picture of `w` x `h` pixels and returns where its RGBA
/// bytes go, row by row; 0 if it has no pixels or is over the limit.
[[clang::export_name("pal256_picture_pixels")]] std::uint8_t*
pal256PicturePixels(std::uint32_t w, std::uint32_t h) {
  const std::uint64_t count = std::uint64_t{w} * h;
  if (count == 0 || count > pal256::kMaxPicturePixels) {
    return nullptr;
  }
  mapper.reset();
  width = w;
  height = h;
  pixels.reset();
  indices.reset();
  pixels.reset(new std::uint8_t[count * 4]);
  indices.reset(new std::uint8_t[count]);
  return pixels.get();
}

/// Where the page puts the palette to map into: its ACT file's 768 bytes.
[[clang::export_name("pal256_picture_palette")]] std::uint8_t*
pal256PicturePalette() {
  return paletteBytes.data();
}

/// Starts mapping the picture into the palette put in by `method` (0
/// nearest, 1 Floyd-Steinberg, 2 ordered), from its first row.
[[clang::export_name("pal256_picture_begin")]] void pal256PictureBegin(
    int method) {
  palette = pal256::paletteOf(paletteBytes);
  for (std::size_t i = 0; i < pal256::kPaletteSize; ++i) {
    // In memory R, G, B, alpha: WebAssembly is little-endian.
    colours[i] = paletteBytes[3 * i] |
                 std::uint32_t{paletteBytes[3 * i + 1]} << 8U |
                 std::uint32_t{paletteBytes[3 * i + 2]} << 16U | 0xFF000000U;
  }
  colours[0] = 0;  // entry 0 is the clear pixels' alone
  mapper.emplace(palette, static_cast<pal256::MapMethod>(method), width);
  mappedRows = 0;
}

/// Maps up to `rows` more rows and returns where their colours are, for
/// the page to draw: RGBA, `n` times smaller (pal256_picture_shrink's
/// small copy; `rows` a multiple of `n` but at the picture's foot);
/// pal256_picture_rows says how many are mapped.
[[clang::export_name("pal256_picture_map")]] const std::uint8_t*
pal256PictureMap(std::uint32_t rows, std::uint32_t n) {
  if (!mapper) {
    return nullptr;
  }
  const std::uint32_t first = mappedRows;
  const std::uint32_t count = rows < height - first ? rows : height - first;
  std::uint8_t* const mapped = &indices[std::size_t{first} * width];
  mapper->mapRows(&pixels[std::size_t{first} * width * 4], mapped, count);
  mappedRows += count;
  if (n > 1) {
    pal256::shrinkIndexed(mapped, palette, width, count, n, small);
    return small.data();
  }
  band.resize(std::size_t{count} * width * 4);
  for (std::size_t i = 0; i < std::size_t{count} * width; ++i) {
    std::memcpy(&band[i * 4], &colours[mapped[i]], sizeof colours[0]);
  }
  return band.data();
}

/// The small copy, `n` times smaller, of `rows` rows of `w` RGBA pixels at
/// `rgba` in this module's memory (the picture's, or a band of it in a
/// palette): where its RGBA bytes are, ceil(w / n) a row.
[[clang::export_name("pal256_picture_shrink")]] const std::uint8_t*
pal256PictureShrink(const std::uint8_t* rgba, std::uint32_t w,
                    std::uint32_t rows, std::uint32_t n) {
  pal256::shrinkPicture(rgba, w, rows, n, small);
  return small.data();
}

/// How many rows are mapped.
[[clang::export_name("pal256_picture_rows")]] std::uint32_t
pal256PictureRows() {
  return mappedRows;
}

/// Starts the PNG (`pcx` 0) or PCX (`pcx` 1) file of the mapped picture,
/// which pal256_picture_file_step makes a piece at a time. Returns whether
/// there is a file to make: the picture mapped, and (PCX) no side over
/// 65,535.
[[clang::export_name("pal256_picture_file_begin")]] int pal256PictureFileBegin(
    int pcx) {
  file.clear();
  png.reset();
  pcxWriter.reset();
  if (!mapper || mappedRows != height) {
    return 0;
  }
  const pal256::IndexedPicture picture{indices.get(), width, height,
                                       mapper->anyTransparent()};
  if (pcx != 0) {
    if (width > pal256::kPcxMaxSide || height > pal256::kPcxMaxSide) {
      return 0;
    }
    pcxWriter.emplace(palette, picture);
  } else {
    png.emplace(palette, picture);
  }
  return 1;
}

/// Codes about `budget` more bytes of the picture; returns where the file
/// is once it is whole (its size from pal256_picture_size), else 0.
[[clang::export_name("pal256_picture_file_step")]] const std::uint8_t*
pal256PictureFileStep(std::uint32_t budget) {
  if (png && png->write(budget)) {
    file = png->take();
    png.reset();
  }
  if (pcxWriter && pcxWriter->write(budget)) {
    file = pcxWriter->take();
    pcxWriter.reset();
  }
  return png || pcxWriter ? nullptr : file.data();
}

/// The size of the last file made.
[[clang::export_name("pal256_picture_size")]] std::uint32_t
pal256PictureSize() {
  return static_cast<std::uint32_t>(file.size());
}

/// Where the page puts a picture's file name of `size` bytes of UTF-8 (at
/// most 1024, which the page keeps to).
[[clang::export_name("pal256_picture_file_name")]] char* pal256PictureFileName(
    std::uint32_t size) {
  fileNameSize = size < sizeof fileName ? size : sizeof fileName;
  return fileName;
}

/// Makes the name the picture's files carry (picture_name.h) of the file
/// name put there; returns its length.
[[clang::export_name("pal256_picture_name")]] std::uint32_t
pal256PictureName() {
  return static_cast<std::uint32_t>(
      pal256::pictureName(fileName, fileNameSize, name));
}

/// Where that name is.
[[clang::export_name("pal256_picture_name_bytes")]] const char*
pal256PictureNameBytes() {
  return name;
}

/// Where the page puts the ramps of the palette it puts in, as the palette
/// module gives them (pal256_ramps): a count, then each ramp's first
/// entry, base and end, a byte each.
[[clang::export_name("pal256_format_ramps")]] std::uint8_t*
pal256FormatRamps() {
  return rampBytes.data();
}

/// Makes an editors' format of the palette put in (pal256_picture_palette)
/// and of its ramps (pal256_format_ramps), and returns where its bytes
/// are, pal256_format_size() how many: `kind`
/// 0 the PNG of one pixel an entry, 1 of 32 x 32 pixels, 2 JASC-PAL, 3 the
/// hex list, 4 Adobe Swatch Exchange, 5 the GIMP palette, named after run
/// number `number`, 6 the ramps view's PNG, its rows padded with
/// `background` (0xRRGGBB).
[[clang::export_name("pal256_format")]] const std::uint8_t* pal256Format(
    int kind, int number, std::uint32_t background) {
  const pal256::Palette made = pal256::paletteOf(paletteBytes);
  const pal256::RampTable ramps = pal256::rampTableOf(rampBytes);
  const auto keep = [](const std::uint8_t* bytes, std::size_t size) {
    formatBytes.assign(bytes, bytes + size);
  };
  if (kind <= 1) {
    const pal256::PngBytes png = pal256::encodePalettePng(
        made, kind == 0 ? pal256::kPngSmallScale : pal256::kPngLargeScale);
    keep(png.bytes.data(), png.size);
  } else if (kind == 2) {
    const pal256::JascPalBytes pal = pal256::encodeJascPal(made);
    keep(pal.bytes.data(), pal.size);
  } else if (kind == 3) {
    const pal256::HexListBytes hex = pal256::encodeHexList(made);
    keep(hex.data(), hex.size());
  } else if (kind == 6) {
    const std::vector<std::uint8_t> png =
        pal256::encodeRampsPng(made, ramps,
                               {static_cast<std::uint8_t>(background >> 16U),
                                static_cast<std::uint8_t>(background >> 8U),
                                static_cast<std::uint8_t>(background)});
    keep(png.data(), png.size());
  } else if (kind == 4) {
    const pal256::AseBytes ase = pal256::encodeAseSwatches(made, ramps);
    keep(ase.bytes.data(), ase.size);
  } else {
    const pal256::GimpPaletteBytes gpl =
        pal256::encodeGimpPalette(made, ramps, number);
    keep(gpl.bytes.data(), gpl.size);
  }
  return formatBytes.data();
}

/// Where the page puts the ramps kept, `count` pairs of 32-bit numbers:
/// the second (its low 32 bits, as the seed) whose palette has the ramp,
/// and the ramp's number there, from 1.
[[clang::export_name("pal256_kept")]] std::uint32_t* pal256Kept() {
  return keptPairs.data();
}

/// Makes the palette of the `count` ramps kept (pal256_kept) and the ramps
/// of `second` (kept_ramps.h): its ACT file's bytes at pal256_kept_act(),
/// its PCX swatch's at pal256_kept_pcx(), its ramps at
/// pal256_format_ramps(). Returns 0 made, 1 a kept ramp its palette does
/// not have, 2 the kept ramps leave no entry for `second`'s.
[[clang::export_name("pal256_make_kept")]] int pal256MakeKept(
    int count, std::uint32_t second) {
  std::vector<pal256::KeptRamp> kept;
  for (int i = 0; i < count && i < pal256::kMaxShownRamps; ++i) {
    const auto at = static_cast<std::size_t>(2 * i);
    kept.push_back({keptPairs[at], static_cast<int>(keptPairs[at + 1])});
  }
  pal256::Palette palette;
  pal256::RampTable ramps;
  const pal256::MadeResult made =
      pal256::makePalette(kept, second, palette, ramps);
  if (made != pal256::MadeResult::kMade) {
    return made == pal256::MadeResult::kNoSuchRamp ? 1 : 2;
  }
  keptAct = pal256::encodeActFile(palette);
  keptPcx = pal256::encodePcxSwatch(palette);
  pal256::putRampBytes(ramps, rampBytes);
  return 0;
}

/// Where the last pal256_make_kept put its ACT file's 768 bytes.
[[clang::export_name("pal256_kept_act")]] const std::uint8_t* pal256KeptAct() {
  return keptAct.data();
}

/// Where the last pal256_make_kept put its PCX swatch's 1153 bytes.
[[clang::export_name("pal256_kept_pcx")]] const std::uint8_t* pal256KeptPcx() {
  return keptPcx.data();
}

/// Takes the picture put in (pal256_picture_pixels) as what a search comes
/// near: its opaque pixels in bins (palette_search.h). Returns how many
/// pixels count.
[[clang::export_name("pal256_search_picture")]] std::uint32_t
pal256SearchPicture() {
  targets = pal256::pictureTargets(pixels.get(), std::size_t{width} * height);
  return std::accumulate(
      targets.begin(), targets.end(), std::uint32_t{0},
      [](std::uint32_t sum, const pal256::FitTarget& target) {
        return sum + target.count;
      });
}

/// Where the page puts up to 16 colours a search comes near, R, G, B each.
[[clang::export_name("pal256_search_colour_bytes")]] std::uint8_t*
pal256SearchColourBytes() {
  return searchColours.data();
}

/// Takes the `count` colours put there (at most 16) as what a search
/// comes near, each once.
[[clang::export_name("pal256_search_colours")]] void pal256SearchColours(
    int count) {
  targets.clear();
  for (int i = 0; i < count && i < 16; ++i) {
    const auto at = static_cast<std::size_t>(3 * i);
    targets.push_back(
        {searchColours[at], searchColours[at + 1], searchColours[at + 2], 1});
  }
}

/// Where pal256_search_put_targets puts the targets taken, and where
/// pal256_search_take_targets takes them from, red, green, blue and count
/// each (four numbers; at most a bin each, 4096), so that a search can be
/// shared out among modules.
[[clang::export_name("pal256_search_target_words")]] std::uint32_t*
pal256SearchTargetWords() {
  return targetWords.data();
}

/// Puts the targets taken at pal256_search_target_words; returns how many.
[[clang::export_name("pal256_search_put_targets")]] std::uint32_t
pal256SearchPutTargets() {
  std::size_t at = 0;
  for (const pal256::FitTarget& target : targets) {
    targetWords[at] = target.r;
    targetWords[at + 1] = target.g;
    targetWords[at + 2] = target.b;
    targetWords[at + 3] = target.count;
    at += 4;
  }
  return static_cast<std::uint32_t>(targets.size());
}

/// Takes the first `count` targets at pal256_search_target_words (none if
/// that is more than there is room for or a channel is past 255).
[[clang::export_name("pal256_search_take_targets")]] void
pal256SearchTakeTargets(std::uint32_t count) {
  targets.clear();
  if (count > kMostTargets) {
    return;
  }
  for (std::size_t at = 0; at < 4 * std::size_t{count}; at += 4) {
    const std::uint32_t r = targetWords[at];
    const std::uint32_t g = targetWords[at + 1];
    const std::uint32_t b = targetWords[at + 2];
    if (r > 255 || g > 255 || b > 255) {
      targets.clear();
      return;
    }
    targets.push_back({static_cast<std::uint8_t>(r),
                       static_cast<std::uint8_t>(g),
                       static_cast<std::uint8_t>(b), targetWords[at + 3]});
  }
}

/// Starts a search for the palettes nearest what was taken, which
/// pal256_search carries on a piece at a time.
[[clang::export_name("pal256_search_begin")]] void pal256SearchBegin() {
  secondSearch.reset();
  secondSearch.reset(new pal256::SecondSearch(targets));
}

/// Searches `count` more seconds from `from`, after those searched before;
/// puts the best so far (up to 12, nearest first, the earlier of equal ones
/// first) at pal256_search_found(): the second, then the distance's low
/// and high 32 bits, three numbers each. Returns how many.
[[clang::export_name("pal256_search")]] int pal256Search(std::uint32_t from,
                                                         std::uint32_t count) {
  if (!secondSearch) {
    return 0;
  }
  secondSearch->search(from, count);
  const std::vector<pal256::FoundSecond>& found = secondSearch->found();
  for (std::size_t i = 0; i < found.size(); ++i) {
    searchFound[3 * i] = found[i].second;
    searchFound[3 * i + 1] = static_cast<std::uint32_t>(found[i].distance);
    searchFound[3 * i + 2] =
        static_cast<std::uint32_t>(found[i].distance >> 32U);
  }
  return static_cast<int>(found.size());
}

/// Where pal256_search put what it found.
[[clang::export_name("pal256_search_found")]] const std::uint32_t*
pal256SearchFound() {
  return searchFound.data();
}

/// How many bytes the last pal256_format made.
[[clang::export_name("pal256_format_size")]] std::uint32_t pal256FormatSize() {
  return static_cast<std::uint32_t>(formatBytes.size());
}

}  // extern "C"
