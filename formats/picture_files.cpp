#include "formats/picture_files.h"

#include <algorithm>
#include <unordered_map>

#include "formats/pcx.h"
#include "formats/planar.h"
#include "formats/png_io.h"
#include "formats/text_util.h"

namespace glassmag::formats {
namespace {

constexpr Rgb kPaper{255, 255, 255};
constexpr Rgb kInk{0, 0, 0};
constexpr int kInkThreshold = 3 * 128;  // a pixel darker than mid-grey is ink

std::uint32_t Key(Rgb c) { return (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b; }

Rgb PixelColour(const PngPicture& png, std::size_t i) {
  if (png.indexed) {
    const std::uint8_t index = png.pixels[i];
    return index < png.palette.size() ? png.palette[index] : Rgb{};
  }
  return {png.pixels[3 * i], png.pixels[3 * i + 1], png.pixels[3 * i + 2]};
}

std::string PixelPlace(const IndexedImage& image, std::size_t i) {
  return Say("pixel ", i % static_cast<std::size_t>(image.width), ",", i / static_cast<std::size_t>(image.width));
}

// An indexed PNG keeps its indexes and palette; any other gets a palette of
// its colours in the order they first appear, at most `max_colours`.
std::optional<IndexedImage> BuildIndexes(const PngPicture& png, std::size_t max_colours, std::vector<Rgb>& palette,
                                         const std::string& file, Report& report) {
  IndexedImage image(png.width, png.height, 0);
  if (png.indexed) {
    image.pixels = png.pixels;
    palette = png.palette;
    return image;
  }
  std::unordered_map<std::uint32_t, std::uint8_t> index;
  std::size_t colours = 0;
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    const Rgb c = PixelColour(png, i);
    const auto [it, added] = index.try_emplace(Key(c), static_cast<std::uint8_t>(colours % 256));
    if (added) {
      ++colours;
      if (colours <= max_colours) palette.push_back(c);
    }
    image.pixels[i] = it->second;
  }
  if (colours > max_colours) {
    report.Error(file, "", Say(colours, " colours"),
                 Say("at most ", max_colours, ": reduce it first, e.g. `pngquant ", max_colours, " ", file,
                     "` or GIMP's Image > Mode > Indexed with ", max_colours, " colours"));
    return std::nullopt;
  }
  return image;
}

// Indexes of an indexed PNG as they are; the colours of any other matched
// exactly against `fixed` (index i is fixed[i]).
std::optional<IndexedImage> MatchIndexes(const PngPicture& png, const std::vector<Rgb>& fixed, const std::string& file,
                                         Report& report) {
  IndexedImage image(png.width, png.height, 0);
  if (png.indexed) {
    image.pixels = png.pixels;
    return image;
  }
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    const Rgb c = PixelColour(png, i);
    const auto it = std::find(fixed.begin(), fixed.end(), c);
    if (it == fixed.end()) {
      report.Error(file, PixelPlace(image, i), Say("colour ", int{c.r}, ",", int{c.g}, ",", int{c.b}),
                   "the colours of the exported file exactly, or an indexed PNG");
      return std::nullopt;
    }
    image.pixels[i] = static_cast<std::uint8_t>(it - fixed.begin());
  }
  return image;
}

// Every index within lo..hi; the first one outside is named with a count.
bool IndexesWithin(const IndexedImage& image, int lo, int hi, const std::string& allowed, const std::string& file,
                   Report& report) {
  std::size_t bad = 0;
  std::size_t first = 0;
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    const int v = image.pixels[i];
    if (v >= lo && v <= hi) continue;
    if (bad++ == 0) first = i;
  }
  if (bad == 0) return true;
  std::string what = Say("colour index ", int{image.pixels[first]});
  if (bad > 1) what += Say(" (", bad, " pixels outside ", lo, "..", hi, " in all)");
  report.Error(file, PixelPlace(image, first), what, allowed);
  return false;
}

std::vector<Rgb> Text1Colours(const MagazineTables& tables) {
  std::vector<Rgb> colours;
  for (const Dac6& c : tables.texts[0].colours) colours.push_back(ToRgb(c));
  return colours;
}

}  // namespace

Bytes TitleToPng(std::span<const std::uint8_t> pcx) {
  Report ignored;
  const auto decoded = CheckTitlePcx(pcx, "title.pcx", ignored);
  if (!decoded) return {};
  return WriteIndexedPng(decoded->image, std::vector<Rgb>(decoded->palette.begin(), decoded->palette.end()));
}

Bytes PictureToPng(std::span<const std::uint8_t> rix) {
  if (rix.size() != kRixBytes) return {};
  std::array<Dac6, 16> palette{};
  const IndexedImage image = UnpackRix(Bytes(rix.begin(), rix.end()), &palette);
  std::vector<Rgb> colours;
  for (const Dac6& c : palette) colours.push_back(ToRgb(c));
  return WriteIndexedPng(image, colours);
}

Bytes BackgroundToPng(std::span<const std::uint8_t> planes, const MagazineTables& tables) {
  if (planes.size() != kBackgroundBytes) return {};
  return WriteIndexedPng(UnpackBackground(Bytes(planes.begin(), planes.end())), Text1Colours(tables));
}

Bytes ChristmasToPng(std::span<const std::uint8_t> bits, const MagazineTables& tables) {
  if (bits.size() != kOverlayBytes) return {};
  const std::vector<Rgb> colours = Text1Colours(tables);
  return WriteIndexedPng(UnpackBits(Bytes(bits.begin(), bits.end()), kOverlayWidth, kOverlayRows),
                         {colours[kOverlayInkColour], colours[kOverlayGroundColour]});
}

Bytes FontToPng(std::span<const std::uint8_t> font) {
  if (font.size() != kFontBytes) return {};
  IndexedImage sheet(kSheetWidth, kSheetHeight, 0);
  for (int g = 0; g < kGlyphCount; ++g) {
    const int left = (g % kSheetColumns) * kGlyphWidth;
    const int top = (g / kSheetColumns) * kGlyphRows;
    for (int r = 0; r < kGlyphRows; ++r) {
      const std::uint8_t bits = font[static_cast<std::size_t>(g * kGlyphRows + r)];
      for (int x = 0; x < kGlyphWidth; ++x) sheet.at(left + x, top + r) = (bits >> (7 - x)) & 1;
    }
  }
  return WriteIndexedPng(sheet, {kPaper, kInk});
}

std::optional<Bytes> TitleFromPng(std::span<const std::uint8_t> png, const std::string& file, Report& report) {
  const auto picture = ReadPng(png, kTitleWidth, kTitleHeight, file, report);
  if (!picture) return std::nullopt;
  std::vector<Rgb> colours;
  const auto image = BuildIndexes(*picture, kTitleColours, colours, file, report);
  if (!image ||
      !IndexesWithin(*image, 0, kTitleColours - 1, "below 64: the title shows palette colours 0..63", file, report)) {
    return std::nullopt;
  }
  Palette256 palette{};
  std::copy_n(colours.begin(), std::min<std::size_t>(colours.size(), palette.size()), palette.begin());
  return EncodeTitlePcx(*image, palette);
}

std::optional<Bytes> PictureFromPng(std::span<const std::uint8_t> png, std::span<const std::uint8_t> fallback_picture,
                                    const std::string& file, Report& report) {
  const auto picture = ReadPng(png, kScreenWidth, kScreenHeight, file, report);
  if (!picture) return std::nullopt;
  std::vector<Rgb> colours;
  const auto image = BuildIndexes(*picture, kPictureColours, colours, file, report);
  if (!image || !IndexesWithin(*image, 0, kPictureColours - 1,
                               "below 8: colours 8..15 are where the lines cross the picture", file, report)) {
    return std::nullopt;
  }
  std::array<Dac6, 16> palette{};
  if (fallback_picture.size() == kRixBytes) {
    for (std::size_t i = 0; i < 16; ++i) {
      palette[i] = {fallback_picture[10 + 3 * i], fallback_picture[11 + 3 * i], fallback_picture[12 + 3 * i]};
    }
  }
  const std::size_t own = std::min(colours.size(), palette.size());
  for (std::size_t i = 0; i < own; ++i) palette[i] = ToDac6(colours[i]);
  palette[8] = palette[0];  // the program replaces entry 8 by the lines' colour
  return PackRix(*image, palette);
}

std::optional<Bytes> BackgroundFromPng(std::span<const std::uint8_t> png, const MagazineTables& tables,
                                       const std::string& file, Report& report) {
  const auto picture = ReadPng(png, kPageWidth, kPageHeight, file, report);
  if (!picture) return std::nullopt;
  const auto image = MatchIndexes(*picture, Text1Colours(tables), file, report);
  if (!image || !IndexesWithin(*image, 1, 7, "colours 1..7: colour 0 is the typed text's", file, report)) {
    return std::nullopt;
  }
  return PackBackground(*image);
}

std::optional<Bytes> ChristmasFromPng(std::span<const std::uint8_t> png, const MagazineTables& tables,
                                      const std::string& file, Report& report) {
  const auto picture = ReadPng(png, kOverlayWidth, kOverlayRows, file, report);
  if (!picture) return std::nullopt;
  const std::vector<Rgb> colours = Text1Colours(tables);
  const auto image = MatchIndexes(*picture, {colours[kOverlayInkColour], colours[kOverlayGroundColour]}, file, report);
  if (!image || !IndexesWithin(*image, 0, 1, "two colours: index 0 shows as colour 1, index 1 as colour 3", file,
                               report)) {
    return std::nullopt;
  }
  return PackBits(*image, 1);
}

std::optional<Bytes> FontFromPng(std::span<const std::uint8_t> png, const std::string& file, Report& report) {
  const auto picture = ReadPng(png, kSheetWidth, kSheetHeight, file, report);
  if (!picture) return std::nullopt;
  Bytes font(kFontBytes, 0);
  std::size_t stray = 0;
  for (int y = 0; y < kSheetHeight; ++y) {
    for (int x = 0; x < kSheetWidth; ++x) {
      const Rgb c = PixelColour(*picture, static_cast<std::size_t>(y) * kSheetWidth + static_cast<std::size_t>(x));
      if (c.r + c.g + c.b >= kInkThreshold) continue;
      const int glyph = (y / kGlyphRows) * kSheetColumns + x / kGlyphWidth;
      if (glyph >= kGlyphCount) {
        ++stray;
        continue;
      }
      font[static_cast<std::size_t>(glyph * kGlyphRows + y % kGlyphRows)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
  }
  if (stray > 0) {
    report.Warning(file, "", Say(stray, " ink pixels past glyph 57"), "58 glyphs; the cells after them are not read");
  }
  return font;
}

}  // namespace glassmag::formats
