// A picture is what it looks like: the exported pictures saved again as other
// tools save them (palette reordered or cut to the colours used, fewer bits,
// RGB, grey, alpha, tRNS, interlaced) import as the originals do.
#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <map>

#include "assets/assets.h"
#include "formats/asset_load.h"
#include "formats/pcx.h"
#include "formats/picture_files.h"
#include "formats/planar.h"
#include "formats/png_io.h"

namespace glassmag::formats {
namespace {

struct Form {
  const char* name;
  int colour;  // PNG colour type
  int depth;
  bool interlaced = false;
  bool transparency = false;  // indexed: a tRNS chunk (entry 0 clear); otherwise an alpha channel
};

const Form kForms[] = {
    {"palette of the colours used, reordered", PNG_COLOR_TYPE_PALETTE, 8},
    {"4-bit palette, interlaced", PNG_COLOR_TYPE_PALETTE, 4, true},
    {"1-bit palette with tRNS", PNG_COLOR_TYPE_PALETTE, 1, false, true},
    {"RGB", PNG_COLOR_TYPE_RGB, 8},
    {"RGB, interlaced", PNG_COLOR_TYPE_RGB, 8, true},
    {"RGBA, 16-bit", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, true},
    {"grey + alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, true},
};

std::uint32_t Key(Rgb c) { return (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b; }

std::vector<Rgb> Colours(const PngPicture& p) {
  std::vector<Rgb> out;
  for (std::size_t i = 0; i < static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height); ++i) {
    out.push_back(p.indexed ? p.palette[p.pixels[i]] : Rgb{p.pixels[3 * i], p.pixels[3 * i + 1], p.pixels[3 * i + 2]});
  }
  return out;
}

// The pixels in `form`; empty when the form cannot hold them (too many
// colours for the bits, or colours in a grey form).
Bytes Resave(int width, int height, const std::vector<Rgb>& pixels, const Form& form) {
  std::vector<Rgb> palette;  // the colours used, highest first: another order than the export's
  for (const Rgb& c : pixels) palette.push_back(c);
  std::sort(palette.begin(), palette.end(), [](Rgb a, Rgb b) { return Key(a) > Key(b); });
  palette.erase(std::unique(palette.begin(), palette.end()), palette.end());
  const bool grey = !(form.colour & PNG_COLOR_MASK_COLOR);
  if (form.colour == PNG_COLOR_TYPE_PALETTE && palette.size() > (std::size_t{1} << form.depth)) return {};
  if (grey && std::any_of(pixels.begin(), pixels.end(), [](Rgb c) { return c.r != c.g || c.g != c.b; })) return {};

  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep in, png_size_t n) {
        static_cast<Bytes*>(png_get_io_ptr(p))->insert(static_cast<Bytes*>(png_get_io_ptr(p))->end(), in, in + n);
      },
      nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), form.depth, form.colour,
               form.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> entries;
  for (const Rgb& c : palette) entries.push_back({c.r, c.g, c.b});
  const png_byte clear[1] = {0};
  if (form.colour == PNG_COLOR_TYPE_PALETTE) {
    png_set_PLTE(png, info, entries.data(), static_cast<int>(entries.size()));
    if (form.transparency) png_set_tRNS(png, info, clear, 1, nullptr);
  }
  png_write_info(png, info);
  if (form.colour == PNG_COLOR_TYPE_PALETTE && form.depth < 8) png_set_packing(png);
  std::vector<png_byte> samples;
  const int bytes = form.depth / 8;  // per sample; indexes are packed by libpng
  auto put = [&](int v) {
    for (int b = 0; b < std::max(bytes, 1); ++b) samples.push_back(static_cast<png_byte>(v));  // 16-bit: v * 257
  };
  for (const Rgb& c : pixels) {
    if (form.colour == PNG_COLOR_TYPE_PALETTE) {
      samples.push_back(static_cast<png_byte>(std::find(palette.begin(), palette.end(), c) - palette.begin()));
      continue;
    }
    put(c.r);
    if (!grey) {
      put(c.g);
      put(c.b);
    }
    if (form.transparency) put(c == pixels.front() ? 0 : 255);  // colour still counts where clear
  }
  const std::size_t row = samples.size() / static_cast<std::size_t>(height);
  std::vector<png_bytep> rows;
  for (int y = 0; y < height; ++y) rows.push_back(samples.data() + static_cast<std::size_t>(y) * row);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

using Import = std::function<std::optional<Bytes>(const Bytes&, Report&)>;

// What the magazine shows of an imported block: the block itself, except the
// title, whose palette order is free (nothing plays a role by its index).
Bytes Look(const std::string& name, const Bytes& block) {
  if (name != "title.png") return block;
  Report ignored;
  const auto title = CheckTitlePcx(block, "title.pcx", ignored);
  Bytes look;
  for (const std::uint8_t v : title->image.pixels) {
    const Rgb c = title->palette[v];
    look.insert(look.end(), {c.r, c.g, c.b});
  }
  return look;
}

TEST(ResavedPictures, ImportAsTheExportedOnesWhateverTheForm) {
  const AssetSet& own = assets::EmbeddedSet();
  const FileMap exported = ExportAssetSet(own, false);
  const std::map<std::string, Import> imports = {
      {"title.png", [](const Bytes& p, Report& r) { return TitleFromPng(p, "title.png", r); }},
      {"picture.png", [&](const Bytes& p, Report& r) { return PictureFromPng(p, own.picture, "picture.png", r); }},
      {"background.png",
       [&](const Bytes& p, Report& r) { return BackgroundFromPng(p, own.tables, "background.png", r); }},
      {"christmas.png", [&](const Bytes& p, Report& r) { return ChristmasFromPng(p, own.tables, "christmas.png", r); }},
      {"font.png", [](const Bytes& p, Report& r) { return FontFromPng(p, "font.png", r); }},
  };
  for (const Form& form : kForms) {
    int resaved = 0;
    for (const auto& [name, import] : imports) {
      SCOPED_TRACE(testing::Message() << name << " as " << form.name);
      const Bytes& original = exported.at(name);
      Report report;
      const int width = (original[18] << 8) | original[19], height = (original[22] << 8) | original[23];
      const auto picture = ReadPng(original, width, height, name, report);
      ASSERT_TRUE(picture);
      const Bytes file = Resave(picture->width, picture->height, Colours(*picture), form);
      if (file.empty()) continue;
      ++resaved;
      const auto expected = import(original, report);
      ASSERT_TRUE(expected);
      const auto block = import(file, report);
      ASSERT_TRUE(block) << FormatFinding(report.findings().front());
      EXPECT_EQ(Look(name, *block), Look(name, *expected));
      // Only the picture screen's file says nothing of its colours 8..15 once
      // its palette is cut to the colours used, and the checker says so.
      for (const Finding& f : report.findings()) {
        EXPECT_EQ(f.file, "picture.png") << FormatFinding(f);
        EXPECT_NE(f.what.find("its 8 colours are the magazine's own picture's and took their places and crossing "
                              "colours"),
                  std::string::npos)
            << f.what;
      }
    }
    EXPECT_GT(resaved, 0) << form.name << " held none of the pictures";
  }
}

// A picture of 8 colours of its own (none the magazine's): what the checker
// assumed is said, and an indexed file keeps its own indexes where it can.
TEST(ResavedPictures, ColoursTheMagazineCannotPlaceAreAssumedAloud) {
  IndexedImage image(kScreenWidth, kScreenHeight, 0);
  for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<std::uint8_t>(7 - i % 8);
  std::vector<Rgb> palette;
  for (std::uint8_t c = 0; c < 8; ++c) palette.push_back({static_cast<std::uint8_t>(100 + 4 * c), 0, 0});
  Report report;
  const auto block =
      PictureFromPng(WriteIndexedPng(image, palette), assets::EmbeddedSet().picture, "picture.png", report);
  ASSERT_TRUE(block);
  std::array<Dac6, 16> dac{};
  EXPECT_EQ(UnpackRix(*block, &dac).pixels, image.pixels);
  EXPECT_EQ(dac[3], ToDac6(palette[3]));
  ASSERT_EQ(report.findings().size(), 2u);
  EXPECT_EQ(FormatFinding(report.findings()[1]).rfind("picture.png:row 196: warning: the bottom four rows", 0), 0u);
  EXPECT_EQ(FormatFinding(report.findings()[0]),
            "picture.png: warning: a palette of 8 colours does not say which colour is 0..7 nor what shows where "
            "the lines cross them (8..15): 0 of its 8 colours are the magazine's own picture's and took their "
            "places, the others their own index where free, else the free places in order of first appearance; "
            "colours 8..15 are the own picture's (an indexed PNG with a 16-colour palette and pixels below 8 says "
            "it, as exported)");
}

// `png` with the unpacked picture data cut to `keep` bytes, packed again as
// one whole zlib stream: the stream is complete, the rows are too few.
Bytes WithDataCut(const Bytes& png, std::size_t keep) {
  auto be32 = [&](std::size_t at) {
    return std::uint32_t{png[at]} << 24 | std::uint32_t{png[at + 1]} << 16 | std::uint32_t{png[at + 2]} << 8 |
           png[at + 3];
  };
  Bytes out(png.begin(), png.begin() + 8), compressed;
  for (std::size_t pos = 8; pos < png.size();) {
    const std::size_t length = be32(pos);
    const std::string type(png.begin() + static_cast<std::ptrdiff_t>(pos) + 4,
                           png.begin() + static_cast<std::ptrdiff_t>(pos) + 8);
    const auto body = png.begin() + static_cast<std::ptrdiff_t>(pos) + 8;
    if (type == "IDAT") compressed.insert(compressed.end(), body, body + static_cast<std::ptrdiff_t>(length));
    if (type == "IHDR" || type == "PLTE")
      out.insert(out.end(), body - 8, body + static_cast<std::ptrdiff_t>(length) + 4);
    pos += 12 + length;
  }
  Bytes raw(1 << 20);
  uLongf raw_bytes = raw.size();
  EXPECT_EQ(uncompress(raw.data(), &raw_bytes, compressed.data(), compressed.size()), Z_OK);
  Bytes packed(compressBound(keep));
  uLongf packed_bytes = packed.size();
  EXPECT_EQ(compress(packed.data(), &packed_bytes, raw.data(), std::min<uLong>(keep, raw_bytes)), Z_OK);
  auto chunk = [&](const char* type, const std::uint8_t* body, std::size_t n) {
    const std::size_t at = out.size();
    for (const int shift : {24, 16, 8, 0}) out.push_back(static_cast<std::uint8_t>(n >> shift));
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body, body + n);
    const uLong crc = crc32(0, &out[at + 4], static_cast<uInt>(n + 4));
    for (const int shift : {24, 16, 8, 0}) out.push_back(static_cast<std::uint8_t>(crc >> shift));
  };
  chunk("IDAT", packed.data(), packed_bytes);
  chunk("IEND", nullptr, 0);
  return out;
}

// Too little picture data is an error, as libpng's sequential reader and
// the web page's reader have it, not rows of one colour.
TEST(PngReader, ACompleteStreamWithTooFewRowsIsRefused) {
  std::vector<Rgb> pixels(320 * 240);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = {static_cast<std::uint8_t>(i % 3 * 100), 50, 0};
  const struct {
    Form form;
    std::string what;
  } cases[] = {
      {{"palette", PNG_COLOR_TYPE_PALETTE, 8},
       "unreadable PNG: the picture data (IDAT) ends after 100 of its 240 rows"},
      {{"RGB", PNG_COLOR_TYPE_RGB, 8}, "unreadable PNG: the picture data (IDAT) ends after 100 of its 240 rows"},
      {{"RGB, interlaced", PNG_COLOR_TYPE_RGB, 8, true}, "unreadable PNG: the picture data (IDAT) ends in pass "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form.name);
    const Bytes whole = Resave(320, 240, pixels, c.form);
    Report fine;
    ASSERT_TRUE(ReadPng(whole, 320, 240, "title.png", fine));
    ASSERT_TRUE(ReadPng(WithDataCut(whole, std::size_t{1} << 20), 320, 240, "title.png", fine));
    const std::size_t row_bytes = 1 + 320 * (c.form.colour == PNG_COLOR_TYPE_PALETTE ? 1 : 3);
    Report report;
    EXPECT_FALSE(ReadPng(WithDataCut(whole, 100 * row_bytes), 320, 240, "title.png", report));
    ASSERT_EQ(report.findings().size(), 1u);
    EXPECT_EQ(report.findings()[0].what.rfind(c.what, 0), 0u) << report.findings()[0].what;
    EXPECT_EQ(report.findings()[0].allowed, "a whole PNG file, every row in its picture data");
  }
}

// What the raw form of a picture is warned about, its PNG form is too, at
// the same place and in the same words.
TEST(PngChecks, ThePngFormGetsTheRawFormsWarnings) {
  const AssetSet& own = assets::EmbeddedSet();
  std::array<Dac6, 16> palette{};
  IndexedImage picture = UnpackRix(own.picture, &palette);
  picture.at(10, 197) = 5;
  IndexedImage page = UnpackBackground(own.background);
  page.at(300, 12) = 7;
  const Bytes rix = PackRix(picture, palette);
  const Bytes planes = PackBackground(page);
  const struct {
    FileMap raw, png;
    std::string finding;  // after the file's name
  } cases[] = {
      {{{"picture.rix", rix}},
       {{"picture.png", PictureToPng(rix)}},
       ":row 197: warning: the bottom four rows are not colour 0 (the picture is shown four rows down; rows "
       "196..199 are not seen)"},
      {{{"background.bin", planes}},
       {{"background.png", BackgroundToPng(planes, own.tables)}},
       ":pixel 296,12: warning: the seasonal rectangle is not plain colour 3 (rows 0..331, pixels 288..639 in colour "
       "3; on 24 and 25 December the seasonal picture covers it and may look wrong)"},
  };
  for (const auto& c : cases) {
    for (const FileMap* files : {&c.raw, &c.png}) {
      Report report;
      LoadAssetSet(*files, own, report);
      std::vector<std::string> warnings;
      for (const Finding& f : report.findings()) {
        if (f.severity == Severity::kWarning) warnings.push_back(FormatFinding(f));
      }
      EXPECT_EQ(warnings, std::vector<std::string>{files->begin()->first + c.finding});
    }
  }
}

}  // namespace
}  // namespace glassmag::formats
