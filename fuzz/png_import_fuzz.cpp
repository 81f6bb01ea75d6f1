// Any bytes as one of the PNG files of an asset set (title, picture,
// background, seasonal picture, font sheet): an error naming the file, or a
// block that passes the checker of its raw form.
//
// Bytes that start with the PNG signature go to the importers as they are.
// Anything else is first made into a valid indexed PNG (size, palette and
// pixels taken from the input), since libpng refuses nearly every mutated
// file at its checksums and the importers' own checks would go unfuzzed.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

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

// Reads what the input says a picture is: which asset's size (or a size of
// its own), how many palette colours, then the palette and the pixels,
// repeating the input to fill them.
Bytes PngFromInput(std::span<const std::uint8_t> in) {
  std::size_t at = 0;
  auto next = [&]() -> std::uint8_t { return in.empty() ? 0 : in[at++ % in.size()]; };
  const std::uint8_t shape = next();
  glassmag::formats::IndexedImage image;
  if (shape < 250) {
    image = {kSizes[shape % 5][0], kSizes[shape % 5][1], 0};
  } else {
    image = {1 + next() % 64, 1 + next() % 64, 0};  // a wrong size
  }
  std::vector<glassmag::formats::Rgb> palette(1 + next());
  for (auto& c : palette) c = {next(), next(), next()};
  const std::size_t body = at;
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    const std::uint8_t v = in.size() > body ? in[body + i % (in.size() - body)] : 0;
    image.pixels[i] = static_cast<std::uint8_t>(v % palette.size());
  }
  return glassmag::formats::WriteIndexedPng(image, palette);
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
