#include "formats/picture_files.h"

#include <algorithm>
#include <unordered_map>

#include "formats/blocks.h"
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

// The picture's distinct colours in order of first appearance, told apart by
// their whole value or, where the palette they go to holds the VGA's 6-bit
// steps, by those; and each pixel's colour number.
struct ColourList {
  std::vector<Rgb> colours;        // each colour's value at its first pixel
  std::vector<std::size_t> first;  // its first pixel
  std::vector<std::uint32_t> of_pixel;
};

ColourList ListColours(const PngPicture& png, bool six_bit) {
  ColourList list;
  std::unordered_map<std::uint32_t, std::uint32_t> number;
  const std::size_t pixels = static_cast<std::size_t>(png.width) * static_cast<std::size_t>(png.height);
  list.of_pixel.resize(pixels);
  for (std::size_t i = 0; i < pixels; ++i) {
    const Rgb c = PixelColour(png, i);
    const Dac6 d = ToDac6(c);
    const std::uint32_t key = six_bit ? Key({d.r, d.g, d.b}) : Key(c);
    const auto [it, added] = number.try_emplace(key, static_cast<std::uint32_t>(list.colours.size()));
    if (added) {
      list.colours.push_back(c);
      list.first.push_back(i);
    }
    list.of_pixel[i] = it->second;
  }
  return list;
}

bool AtMost(const ColourList& list, std::size_t most, const std::string& file, Report& report) {
  if (list.colours.size() <= most) return true;
  report.Error(file, "", Say(list.colours.size(), " colours"),
               Say("at most ", most, ": reduce it first, e.g. `pngquant ", most, " ", file,
                   "` or GIMP's Image > Mode > Indexed with ", most, " colours"));
  return false;
}

std::string Describe(Rgb c) { return Say(int{c.r}, ",", int{c.g}, ",", int{c.b}); }

// Each pixel as the index of `fixed` (entries lo..hi) that has its colour in
// 6-bit steps, so that a file whose palette another tool reordered or dropped
// comes in as it looks. Where two entries share a colour, an indexed file's
// own index decides, else the lower (with a warning). An indexed file with
// colours of its own keeps its indexes, with a warning that it shows in the
// palette's colours; any other such file is an error at its first pixel.
std::optional<IndexedImage> MatchColours(const PngPicture& png, const std::vector<Dac6>& fixed, int lo, int hi,
                                         const std::string& allowed, const std::string& file, Report& report) {
  IndexedImage image(png.width, png.height, 0);
  const ColourList list = ListColours(png, true);
  std::vector<std::vector<std::uint8_t>> places(list.colours.size());
  for (std::size_t c = 0; c < list.colours.size(); ++c) {
    for (int j = lo; j <= hi; ++j) {
      if (fixed[static_cast<std::size_t>(j)] == ToDac6(list.colours[c]))
        places[c].push_back(static_cast<std::uint8_t>(j));
    }
    if (!places[c].empty()) continue;
    const std::string place = PixelPlace(image, list.first[c]);
    if (png.indexed) {
      image.pixels = png.pixels;
      if (!IndexesWithin(image, lo, hi, allowed, file, report)) return std::nullopt;
      report.Warning(file, place, Say("colour ", Describe(list.colours[c]), " is not in the palette"),
                     Say("the palette indexes are kept and show in the palette's colours; ", allowed));
      return image;
    }
    const auto other = std::find(fixed.begin(), fixed.end(), ToDac6(list.colours[c]));
    const std::string which = other == fixed.end() ? "" : Say(", which is colour ", other - fixed.begin());
    report.Error(file, place, Say("colour ", Describe(list.colours[c]), which), allowed);
    return std::nullopt;
  }
  std::size_t guessed = 0, first_guess = 0;
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    const std::vector<std::uint8_t>& can = places[list.of_pixel[i]];
    std::uint8_t index = can.front();
    if (can.size() > 1) {
      if (png.indexed && std::find(can.begin(), can.end(), png.pixels[i]) != can.end()) {
        index = png.pixels[i];
      } else if (guessed++ == 0) {
        first_guess = i;
      }
    }
    image.pixels[i] = index;
  }
  if (guessed > 0) {
    const std::vector<std::uint8_t>& can = places[list.of_pixel[first_guess]];
    report.Warning(file, PixelPlace(image, first_guess),
                   Say("colour ", Describe(PixelColour(png, first_guess)), " is colour ", int{can[0]}, " and ",
                       int{can[1]}, " of the palette: ", guessed, " pixels took ", int{can[0]}),
                   "an indexed PNG with the palette as exported says which");
  }
  return image;
}

std::vector<Dac6> Text1Palette(const MagazineTables& tables) {
  return {tables.texts[0].colours.begin(), tables.texts[0].colours.end()};
}

std::vector<Rgb> Text1Colours(const MagazineTables& tables) {
  std::vector<Rgb> colours;
  for (const Dac6& c : tables.texts[0].colours) colours.push_back(ToRgb(c));
  return colours;
}

// Colours 0..7 of the picture screen for a file that does not say which is
// which: its colours (at most 8, in 6-bit steps) take the places where
// `palette` (the magazine's own picture) has them, then an indexed file's own
// index where that is free, then the free places in order of first
// appearance; colours 8..15 stay those of `palette`. A warning says so.
bool PlaceColours(const PngPicture& png, std::array<Dac6, 16>& palette, IndexedImage& image, const std::string& file,
                  Report& report) {
  const ColourList list = ListColours(png, true);
  if (!AtMost(list, kPictureColours, file, report)) return false;
  const std::array<Dac6, 16> own = palette;
  constexpr int kFree = -1;
  std::vector<int> place(list.colours.size(), kFree);
  std::array<bool, kPictureColours> taken{};
  auto take = [&](std::size_t c, std::size_t at) {
    if (place[c] != kFree || at >= taken.size() || taken[at]) return;
    place[c] = static_cast<int>(at);
    taken[at] = true;
  };
  for (std::size_t c = 0; c < list.colours.size(); ++c) {
    const auto at = std::find(own.begin(), own.begin() + kPictureColours, ToDac6(list.colours[c]));
    take(c, static_cast<std::size_t>(at - own.begin()));
  }
  std::size_t matched = 0;
  for (const int p : place) matched += p != kFree;
  for (std::size_t c = 0; c < list.colours.size() && png.indexed; ++c) take(c, png.pixels[list.first[c]]);
  for (std::size_t c = 0; c < list.colours.size(); ++c) {
    for (std::size_t at = 0; at < taken.size(); ++at) take(c, at);
    palette[static_cast<std::size_t>(place[c])] = ToDac6(list.colours[c]);
  }
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    image.pixels[i] = static_cast<std::uint8_t>(place[list.of_pixel[i]]);
  }
  const std::string kind =
      png.indexed ? Say("a palette of ", png.palette.size(), " colours") : std::string("a picture without a palette");
  const std::size_t count = list.colours.size();
  const std::string assumed =
      matched == count
          ? Say("its ", count, " colours are the magazine's own picture's and took their places and crossing colours")
          : Say(matched, " of its ", count,
                " colours are the magazine's own picture's and took their places, the others ",
                png.indexed ? "their own index where free, else " : "",
                "the free places in order of first "
                "appearance; colours 8..15 are the own picture's");
  report.Warning(
      file, "",
      Say(kind, " does not say which colour is 0..7 nor what shows where the lines cross them (8..15): ", assumed),
      "an indexed PNG with a 16-colour palette and pixels below 8 says it, as exported");
  return true;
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
  // An indexed file within the shown colours keeps its indexes, so that an
  // exported title comes back byte for byte. Any other takes its colours in
  // order of first appearance: the title gives no colour a role of its own,
  // and the fades scale the whole 8-bit values, so those are kept.
  IndexedImage image(kTitleWidth, kTitleHeight, 0);
  Palette256 palette{};
  if (picture->indexed &&
      std::all_of(picture->pixels.begin(), picture->pixels.end(), [](std::uint8_t v) { return v < kTitleColours; })) {
    image.pixels = picture->pixels;
    std::copy(picture->palette.begin(), picture->palette.end(), palette.begin());
  } else {
    const ColourList list = ListColours(*picture, false);
    if (!AtMost(list, kTitleColours, file, report)) return std::nullopt;
    std::transform(list.of_pixel.begin(), list.of_pixel.end(), image.pixels.begin(),
                   [](std::uint32_t c) { return static_cast<std::uint8_t>(c); });
    std::copy(list.colours.begin(), list.colours.end(), palette.begin());
  }
  return EncodeTitlePcx(image, palette);
}

std::optional<Bytes> PictureFromPng(std::span<const std::uint8_t> png, std::span<const std::uint8_t> fallback_picture,
                                    const std::string& file, Report& report) {
  const auto picture = ReadPng(png, kScreenWidth, kScreenHeight, file, report);
  if (!picture) return std::nullopt;
  std::array<Dac6, 16> palette{};
  if (fallback_picture.size() == kRixBytes) {
    for (std::size_t i = 0; i < 16; ++i) {
      palette[i] = {fallback_picture[10 + 3 * i], fallback_picture[11 + 3 * i], fallback_picture[12 + 3 * i]};
    }
  }
  IndexedImage image(kScreenWidth, kScreenHeight, 0);
  if (picture->indexed && picture->palette.size() >= palette.size() &&
      std::all_of(picture->pixels.begin(), picture->pixels.end(), [](std::uint8_t v) { return v < kPictureColours; })) {
    // A 16-colour palette with pixels below 8, as exported: it says which
    // colour is which, and the colours where the lines cross them.
    image.pixels = picture->pixels;
    for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = ToDac6(picture->palette[i]);
  } else if (!PlaceColours(*picture, palette, image, file, report)) {
    return std::nullopt;
  }
  palette[8] = palette[0];  // the program replaces entry 8 by the lines' colour
  Bytes rix = PackRix(image, palette);
  CheckPictureHiddenRows(rix, file, report);
  return rix;
}

std::optional<Bytes> BackgroundFromPng(std::span<const std::uint8_t> png, const MagazineTables& tables,
                                       const std::string& file, Report& report) {
  const auto picture = ReadPng(png, kPageWidth, kPageHeight, file, report);
  if (!picture) return std::nullopt;
  const auto image = MatchColours(*picture, Text1Palette(tables), 1, kStoredColours - 1,
                                  "colours 1..7 of text 1's palette: colour 0 is the typed text's", file, report);
  if (!image) return std::nullopt;
  Bytes planes = PackBackground(*image);
  CheckSeasonalRectangle(planes, file, report);
  return planes;
}

std::optional<Bytes> ChristmasFromPng(std::span<const std::uint8_t> png, const MagazineTables& tables,
                                      const std::string& file, Report& report) {
  const auto picture = ReadPng(png, kOverlayWidth, kOverlayRows, file, report);
  if (!picture) return std::nullopt;
  const std::vector<Dac6> text1 = Text1Palette(tables);
  const auto image =
      MatchColours(*picture, {text1[kOverlayInkColour], text1[kOverlayGroundColour]}, 0, 1,
                   "two colours: index 0 shows as colour 1 of text 1's palette, index 1 as colour 3", file, report);
  if (!image) return std::nullopt;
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
