#include "formats/catalogue.h"

#include <array>

#include "formats/layout.h"
#include "formats/settings.h"
#include "formats/text_util.h"

namespace glassmag::formats {
namespace {

constexpr std::size_t kMaxPngBytes = 16u << 20;
constexpr std::size_t kMaxTextSourceBytes = 1u << 20;

constexpr std::array<CatalogueEntry, 11> kCatalogue = {{
    {Asset::kTitle, "title picture", "title.pcx", "title.png",
     "PCX 5, 320 x 240, 8 bits, run-length, 0Ch and a 256-colour palette", 0, kTitleMaxBytes, kMaxPngBytes,
     "320 x 240, pixels below 64 (64 colours); PNG: any form of at most 64 colours"},
    {Asset::kPicture, "picture screen", "picture.rix", "picture.png", "RIX3, 320 x 200, 16 colours, planar", kRixBytes,
     kRixBytes, kMaxPngBytes,
     "320 x 200, pixels below 8 (plane 3 is the line effect's), 6-bit palette; the bottom 4 rows are not shown"},
    {Asset::kBackground, "reader background", "background.bin", "background.png", "640 x 480, three bit planes",
     kBackgroundBytes, kBackgroundBytes, kMaxPngBytes,
     "640 x 480, colours 1..7 of text 1's palette (0 is the text); rows 0..331, pixels 288..639 plain colour 3 for "
     "the seasonal picture"},
    {Asset::kChristmas, "seasonal picture", "christmas.bin", "christmas.png", "352 x 332, one bit a pixel",
     kOverlayBytes, kOverlayBytes, kMaxPngBytes, "352 x 332, two colours (shown as colours 1 and 3), 24-25 December"},
    {Asset::kFont, "reader font", "font.bin", "font.png", "58 glyphs of 8 x 24, one byte a row", kFontBytes, kFontBytes,
     kMaxPngBytes, "58 glyphs of 8 x 24 pixels, 16 to a row on a 128 x 96 sheet, two colours"},
    {Asset::kCharset, "font characters", "charset.bin", kSettingsFile, "58 bytes of the set's code page", kCharsetBytes,
     kCharsetBytes, kSettingsMaxBytes, "58 characters, the one each glyph draws ([font] characters)"},
    {Asset::kText1, "text 1", "text1.bin", "text1.txt", "the set's code page, 64-byte lines, 00h at the end", 0,
     kTextMaxBytes, kMaxTextSourceBytes, "up to 1,023 lines of 64 characters; UTF-8, wrapped at spaces"},
    {Asset::kText2, "text 2", "text2.bin", "text2.txt", "the set's code page, 64-byte lines, 00h at the end", 0,
     kTextMaxBytes, kMaxTextSourceBytes, "up to 1,023 lines of 64 characters; UTF-8, wrapped at spaces"},
    {Asset::kText3, "text 3", "text3.bin", "text3.txt", "the set's code page, 64-byte lines, 00h at the end", 0,
     kTextMaxBytes, kMaxTextSourceBytes, "up to 1,023 lines of 64 characters; UTF-8, wrapped at spaces"},
    {Asset::kPalettes, "text palettes", "palettes.bin", kSettingsFile,
     "4 palettes of 16 colours x R, G, B (6-bit): colours 0..7 stored, 8..15 and the fourth zero", kPalettesBytes,
     kPalettesBytes, kSettingsMaxBytes, "components 0..63 ([text1..3] colours, tint)"},
    {Asset::kSong, "song", "song.s3m", "song.s3m", "Scream Tracker 3 module", 0, kSongMaxBytes, kSongMaxBytes,
     "S3M, 1..99 instruments, 8-bit samples, at most 1 MB (48,000 bytes for the magazine's own), samples within the "
     "card's 1 MB"},
}};

}  // namespace

std::span<const CatalogueEntry> Catalogue() { return kCatalogue; }

const CatalogueEntry& Entry(Asset asset) { return kCatalogue[static_cast<std::size_t>(asset)]; }

const CatalogueEntry* FindByFile(const std::string& file_name) {
  for (const CatalogueEntry& e : kCatalogue) {
    if (file_name == e.raw_file || file_name == e.editable_file) return &e;
  }
  return nullptr;
}

std::string CatalogueHelp() {
  std::string out = "Asset set files (editable form / raw form):\n";
  for (const CatalogueEntry& e : kCatalogue) {
    if (std::string(e.editable_file) == kSettingsFile) continue;
    out += Say("  ", e.editable_file,
               std::string(16 - std::min<std::size_t>(15, std::string(e.editable_file).size()), ' '), e.raw_file,
               std::string(16 - std::min<std::size_t>(15, std::string(e.raw_file).size()), ' '), e.limits, "\n");
  }
  out += Say("  ", kSettingsFile,
             "    charset.bin, palettes.bin: the font's characters, the text palettes and "
             "tints, the music's start positions\n");
  out += "--check-assets and --assets exit with 1 when the set has errors.\n";
  return out;
}

}  // namespace glassmag::formats
