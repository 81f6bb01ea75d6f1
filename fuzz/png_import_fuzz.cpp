// Any bytes as one of the PNG files of an asset set (title, picture,
// background, seasonal picture, font sheet): an error naming the file, or a
// block that passes the checker of its raw form.
//
// Bytes that start with the PNG signature go to the importers as they are.
// Anything else is first made into a valid PNG by libpng, the input choosing
// its size, colour type, bit depth, interlace, tRNS, colours and pixels, since
// libpng refuses nearly every mutated file at its checksums and the readers'
// layouts and the importers' own checks would go unfuzzed. The colours may be
// the magazine's own (text 1's palette, the picture screen's), in an order the
// input picks, so that matching colours to their roles is reached too.
#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include <png.h>

#include "assets/assets.h"
#include "formats/blocks.h"
#include "formats/finding.h"
#include "formats/pcx.h"
#include "formats/picture_files.h"
#include "formats/png_io.h"

namespace {

using glassmag::formats::Bytes;
using glassmag::formats::Report;

constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr int kSizes[][2] = {{320, 240}, {320, 200}, {640, 480}, {352, 332}, {128, 96}};

struct Layout {
  int colour;
  std::uint8_t depths[5];
  int count;
};
constexpr Layout kLayouts[] = {{PNG_COLOR_TYPE_PALETTE, {1, 2, 4, 8}, 4},
                               {PNG_COLOR_TYPE_GRAY, {1, 2, 4, 8, 16}, 5},
                               {PNG_COLOR_TYPE_RGB, {8, 16}, 2},
                               {PNG_COLOR_TYPE_RGB_ALPHA, {8, 16}, 2},
                               {PNG_COLOR_TYPE_GRAY_ALPHA, {8, 16}, 2}};

// The input read in a ring: byte after byte, then from its start again.
struct Ring {
  std::span<const std::uint8_t> in;
  std::size_t at = 0;
  std::uint8_t Next() { return in.empty() ? 0 : in[at++ % in.size()]; }
};

// The colours the pixels are drawn from: the input's own, or the magazine's
// text 1 palette or picture screen palette, rotated by the input.
std::vector<glassmag::formats::Rgb> ColourTable(Ring& ring) {
  namespace formats = glassmag::formats;
  const std::uint8_t choice = ring.Next();
  std::vector<formats::Rgb> table;
  const formats::AssetSet& own = glassmag::assets::EmbeddedSet();
  if (choice % 3 == 1) {
    for (const formats::Dac6& c : own.tables.texts[0].colours) table.push_back(formats::ToRgb(c));
  } else if (choice % 3 == 2) {
    for (std::size_t i = 0; i < 16; ++i)
      table.push_back(formats::ToRgb({own.picture[10 + 3 * i], own.picture[11 + 3 * i], own.picture[12 + 3 * i]}));
  } else {
    table.resize(1 + ring.Next());
    for (auto& c : table) c = {ring.Next(), ring.Next(), ring.Next()};
  }
  std::rotate(table.begin(), table.begin() + choice / 3 % table.size(), table.end());
  return table;
}

void Append(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Reads what the input says a picture is: which asset's size (or a size of
// its own), its layout, its colours and its pixels, repeating the input to
// fill them.
Bytes PngFromInput(std::span<const std::uint8_t> input) {
  Ring ring{input};
  const std::uint8_t shape = ring.Next();
  png_uint_32 width = 0, height = 0;
  if (shape < 250) {
    width = static_cast<png_uint_32>(kSizes[shape % 5][0]);
    height = static_cast<png_uint_32>(kSizes[shape % 5][1]);
  } else {
    width = 1u + ring.Next() % 64u;  // a wrong size
    height = 1u + ring.Next() % 64u;
  }
  const std::uint8_t form = ring.Next();
  const Layout& layout = kLayouts[form % 5];
  const int depth = layout.depths[form / 5 % static_cast<unsigned>(layout.count)];
  const bool interlaced = form & 0x40;
  const bool transparency = form & 0x80;
  const bool past_palette = ring.Next() == 0;  // now and then indexes past the palette
  std::vector<glassmag::formats::Rgb> table = ColourTable(ring);
  const std::size_t most = std::size_t{1} << std::min(depth, 8);
  if (layout.colour == PNG_COLOR_TYPE_PALETTE && table.size() > most) table.resize(most);

  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, Append, nullptr);
  png_set_check_for_invalid_index(png, 0);
  png_set_IHDR(png, info, width, height, depth, layout.colour, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> entries;
  for (const auto& c : table) entries.push_back({c.r, c.g, c.b});
  std::vector<png_byte> alpha(table.size(), 0);
  png_color_16 key{};
  if (layout.colour == PNG_COLOR_TYPE_PALETTE) {
    png_set_PLTE(png, info, entries.data(), static_cast<int>(entries.size()));
    if (transparency) png_set_tRNS(png, info, alpha.data(), static_cast<int>(alpha.size()), nullptr);
  } else if (transparency && !(layout.colour & PNG_COLOR_MASK_ALPHA)) {
    const int grey_top = depth < 8 ? (1 << depth) - 1 : 0xFF;
    key = {0, table[0].r, table[0].g, table[0].b, static_cast<png_uint_16>(table[0].r & grey_top)};
    png_set_tRNS(png, info, nullptr, 0, &key);
  }
  png_write_info(png, info);
  if (depth < 8) png_set_packing(png);  // one byte a pixel in, packed by libpng
  const std::size_t channels = png_get_channels(png, info);
  const std::size_t bytes = depth == 16 ? 2 : 1;
  const std::size_t row_bytes = static_cast<std::size_t>(width) * channels * bytes;
  const int top = (1 << std::min(depth, 8)) - 1;
  // libpng writes the passes of an interlaced picture from whole rows, so
  // the rows are made first.
  std::vector<png_byte> pixels;
  pixels.reserve(row_bytes * height);
  for (png_uint_32 y = 0; y < height; ++y) {
    for (png_uint_32 x = 0; x < width; ++x) {
      const std::uint8_t pick = ring.Next();
      const auto& c = table[pick % table.size()];
      if (layout.colour == PNG_COLOR_TYPE_PALETTE) {
        pixels.push_back(static_cast<png_byte>((past_palette ? pick : pick % table.size()) & top));
        continue;
      }
      const std::uint8_t values[] = {c.r, c.g, c.b, ring.Next()};
      const bool grey = !(layout.colour & PNG_COLOR_MASK_COLOR);
      for (std::size_t k = 0; k < channels; ++k) {
        const bool is_alpha = (layout.colour & PNG_COLOR_MASK_ALPHA) && k + 1 == channels;
        const std::uint8_t v = is_alpha ? values[3] : values[grey ? 0 : k];
        for (std::size_t b = 0; b < bytes; ++b) pixels.push_back(depth < 8 ? static_cast<png_byte>(v & top) : v);
      }
    }
  }
  std::vector<png_bytep> rows;
  for (png_uint_32 y = 0; y < height; ++y) rows.push_back(pixels.data() + y * row_bytes);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// The importer said yes exactly when it found no error, and what it made is
// a good raw block.
template <typename Check>
void Expect(const std::optional<Bytes>& block, const Report& report, Check check) {
  if (block.has_value() == report.HasErrors()) __builtin_trap();
  for (const auto& f : report.findings()) (void)glassmag::formats::FormatFinding(f);
  if (!block) return;
  Report again;
  check(*block, again);
  if (again.HasErrors()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace formats = glassmag::formats;
  const std::span<const std::uint8_t> input(data, size);
  const bool is_png = size >= sizeof kPngSignature && std::memcmp(data, kPngSignature, sizeof kPngSignature) == 0;
  const Bytes png = is_png ? Bytes(input.begin(), input.end()) : PngFromInput(input);
  const formats::AssetSet& embedded = glassmag::assets::EmbeddedSet();

  Report title;
  Expect(formats::TitleFromPng(png, "title.png", title), title,
         [](const Bytes& b, Report& r) { (void)formats::CheckTitlePcx(b, "title.pcx", r); });
  Report picture;
  Expect(formats::PictureFromPng(png, embedded.picture, "picture.png", picture), picture,
         [](const Bytes& b, Report& r) { formats::CheckPictureRix(b, "picture.rix", r); });
  Report background;
  Expect(formats::BackgroundFromPng(png, embedded.tables, "background.png", background), background,
         [](const Bytes& b, Report& r) { formats::CheckBackground(b, "background.bin", r); });
  Report christmas;
  Expect(formats::ChristmasFromPng(png, embedded.tables, "christmas.png", christmas), christmas,
         [](const Bytes& b, Report& r) { formats::CheckChristmas(b, "christmas.bin", r); });
  Report font;
  Expect(formats::FontFromPng(png, "font.png", font), font,
         [](const Bytes& b, Report& r) { formats::CheckFont(b, "font.bin", r); });
  return 0;
}
