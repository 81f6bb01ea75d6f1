/*
 * Holds the asset catalogue as one constant array and answers lookups on it: by Asset, by file
 * name, and for the size limit a file may have. Each row's function pointers are captureless
 * lambdas that reach a set's slot, convert between the two forms or run the block checks. Callers
 * loop over Catalogue() and call through these pointers rather than naming assets. TakesFile uses
 * the limits to decide whether a file is read at all, and CatalogueHelp prints the rows. The
 * array's order must follow the Asset enumeration, because Entry indexes it by the enumerator's
 * value.
 */
#include "formats/catalogue.h"

#include <array>

#include "formats/asset_load.h"
#include "formats/blocks.h"
#include "formats/layout.h"
#include "formats/pcx.h"
#include "formats/picture_files.h"
#include "formats/settings.h"
#include "formats/text.h"
#include "formats/text_util.h"

namespace glassmag::formats {
namespace {

// Limits on the editable files: 16u << 20 is 16,777,216 bytes for a PNG and 1u << 20 is 1,048,576
// for a text source. TakesFile refuses a larger file unread.
constexpr std::size_t kMaxPngBytes = 16u << 20;
constexpr std::size_t kMaxTextSourceBytes = 1u << 20;

constexpr const char* kTextFormat = "the set's code page, 64-byte lines, 00h at the end";
constexpr const char* kTextLimits = "up to 1,023 lines of 64 characters; UTF-8, wrapped at spaces";

// One text's row: the three differ only in their slot and names.
template <std::size_t kIndex>
constexpr CatalogueEntry TextEntry(Asset asset, const char* name, const char* raw_file, const char* editable_file) {
  // The index is a template parameter because the entry's function pointers must be captureless
  // lambdas; each TextEntry<k> instance makes its own lambdas with k built in. The fields follow
  // CatalogueEntry's order. raw_bytes is 0 because a text block's size varies, and
  // check_with_others is null.
  return {
      asset,
      name,
      raw_file,
      editable_file,
      kTextFormat,
      0,
      kTextMaxBytes,
      kMaxTextSourceBytes,
      kTextLimits,
      [](AssetSet& s) { return &s.texts[kIndex]; },
      [](const AssetSet& s) { return s.texts[kIndex]; },
      [](std::span<const std::uint8_t> file, const AssetSet& building, const AssetSet&, const std::string& name,
         Report& report) { return ImportText(file, building.tables.charset, building.tables.code_page, name, report); },
      [](std::span<const std::uint8_t> block, const AssetSet& set, const std::string& name, Report& report) {
        // The block is checked against the set's charset and code page, the same ones the import
        // encodes with.
        CheckTextBlock(block, set.tables.charset, set.tables.code_page, name, report);
      },
      nullptr,
      [](const AssetSet& s) {
        // ExportText gives the text as a std::string, and its characters are copied into a Bytes.
        const std::string text = ExportText(s.texts[kIndex], s.tables.code_page);
        return Bytes(text.begin(), text.end());
      }};
}

// Eleven rows, one for each Asset enumerator and in the enumeration's order: Entry(asset) relies
// on row i being enumerator i.
const std::array<CatalogueEntry, 11> kCatalogue = {{
    {Asset::kTitle, "title picture", "title.pcx", "title.png",
     "PCX 5, 320 x 240, 8 bits, run-length, 0Ch and a 256-colour palette", 0, kTitleMaxBytes, kMaxPngBytes,
     "320 x 240, pixels below 64 (64 colours); PNG: any form of at most 64 colours",
     [](AssetSet& s) { return &s.title; }, [](const AssetSet& s) { return s.title; },
     [](std::span<const std::uint8_t> png, const AssetSet&, const AssetSet&, const std::string& name, Report& report) {
       return TitleFromPng(png, name, report);
     },
     [](std::span<const std::uint8_t> pcx, const AssetSet&, const std::string& name, Report& report) {
       CheckTitlePcx(pcx, name, report);
     },
     nullptr, [](const AssetSet& s) { return TitleToPng(s.title); }},
    {Asset::kPicture, "picture screen", "picture.rix", "picture.png", "RIX3, 320 x 200, 16 colours, planar", kRixBytes,
     kRixBytes, kMaxPngBytes,
     "320 x 200, pixels below 8 (plane 3 is the line effect's), 6-bit palette; the bottom 4 rows are not shown",
     [](AssetSet& s) { return &s.picture; }, [](const AssetSet& s) { return s.picture; },
     [](std::span<const std::uint8_t> png, const AssetSet&, const AssetSet& fallback, const std::string& name,
        Report& report) { return PictureFromPng(png, fallback.picture, name, report); },
     [](std::span<const std::uint8_t> rix, const AssetSet&, const std::string& name, Report& report) {
       CheckPictureRix(rix, name, report);
     },
     nullptr, [](const AssetSet& s) { return PictureToPng(s.picture); }},
    {Asset::kBackground, "reader background", "background.bin", "background.png", "640 x 480, three bit planes",
     kBackgroundBytes, kBackgroundBytes, kMaxPngBytes,
     "640 x 480, colours 1..7 of text 1's palette (0 is the text); rows 0..331, pixels 288..639 plain colour 3 for "
     "the seasonal picture",
     [](AssetSet& s) { return &s.background; }, [](const AssetSet& s) { return s.background; },
     [](std::span<const std::uint8_t> png, const AssetSet& building, const AssetSet&, const std::string& name,
        Report& report) { return BackgroundFromPng(png, building.tables, name, report); },
     [](std::span<const std::uint8_t> bin, const AssetSet&, const std::string& name, Report& report) {
       CheckBackground(bin, name, report);
     },
     nullptr, [](const AssetSet& s) { return BackgroundToPng(s.background, s.tables); }},
    {Asset::kChristmas, "seasonal picture", "christmas.bin", "christmas.png", "352 x 332, one bit a pixel",
     kOverlayBytes, kOverlayBytes, kMaxPngBytes, "352 x 332, two colours (shown as colours 1 and 3), 24-25 December",
     [](AssetSet& s) { return &s.christmas; }, [](const AssetSet& s) { return s.christmas; },
     [](std::span<const std::uint8_t> png, const AssetSet& building, const AssetSet&, const std::string& name,
        Report& report) { return ChristmasFromPng(png, building.tables, name, report); },
     [](std::span<const std::uint8_t> bin, const AssetSet&, const std::string& name, Report& report) {
       CheckChristmas(bin, name, report);
     },
     nullptr, [](const AssetSet& s) { return ChristmasToPng(s.christmas, s.tables); }},
    {Asset::kFont, "reader font", "font.bin", "font.png", "58 glyphs of 8 x 24, one byte a row", kFontBytes, kFontBytes,
     kMaxPngBytes, "58 glyphs of 8 x 24 pixels, 16 to a row on a 128 x 96 sheet, two colours",
     [](AssetSet& s) { return &s.font; }, [](const AssetSet& s) { return s.font; },
     [](std::span<const std::uint8_t> png, const AssetSet&, const AssetSet&, const std::string& name, Report& report) {
       return FontFromPng(png, name, report);
     },
     [](std::span<const std::uint8_t> bin, const AssetSet&, const std::string& name, Report& report) {
       CheckFont(bin, name, report);
     },
     // The glyphs against the characters they stand for, whichever file gave either.
     [](std::span<const std::uint8_t> font, const AssetSet& set, const std::string& name, Report& report) {
       CheckFontGlyphs(font, set.tables.charset, set.tables.code_page, name, report);
     },
     [](const AssetSet& s) { return FontToPng(s.font); }},
    {Asset::kCharset, "font characters", "charset.bin", kSettingsFile, "58 bytes of the set's code page", kCharsetBytes,
     kCharsetBytes, kSettingsMaxBytes, "58 characters, the one each glyph draws ([font] characters)", nullptr,
     [](const AssetSet& s) { return Bytes(s.tables.charset.begin(), s.tables.charset.end()); }, nullptr,
     [](std::span<const std::uint8_t> bin, const AssetSet&, const std::string& name, Report& report) {
       CheckCharset(bin, name, report);
     },
     nullptr, nullptr},
    TextEntry<0>(Asset::kText1, "text 1", "text1.bin", "text1.txt"),
    TextEntry<1>(Asset::kText2, "text 2", "text2.bin", "text2.txt"),
    TextEntry<2>(Asset::kText3, "text 3", "text3.bin", "text3.txt"),
    {Asset::kPalettes, "text palettes", "palettes.bin", kSettingsFile,
     "4 palettes of 16 colours x R, G, B (6-bit): colours 0..7 stored, 8..15 and the fourth zero", kPalettesBytes,
     kPalettesBytes, kSettingsMaxBytes, "components 0..63 ([text1..3] colours, tint)", nullptr,
     [](const AssetSet& s) { return PalettesBlock(s.tables); }, nullptr,
     [](std::span<const std::uint8_t> bin, const AssetSet&, const std::string& name, Report& report) {
       CheckPalettes(bin, name, report);
     },
     nullptr, nullptr},
    // Both forms are the module itself: importing it is checking it.
    {Asset::kSong, "song", "song.s3m", "song.s3m", "Scream Tracker 3 module", 0, kSongMaxBytes, kSongMaxBytes,
     "S3M, 1..99 instruments, 8-bit samples, at most 1 MB (48,000 bytes for the magazine's own), samples within the "
     "card's 1 MB",
     [](AssetSet& s) { return &s.song; }, [](const AssetSet& s) { return s.song; },
     [](std::span<const std::uint8_t> s3m, const AssetSet&, const AssetSet&, const std::string& name,
        Report& report) -> std::optional<Bytes> {
       CheckSong(s3m, name, report);
       return Bytes(s3m.begin(), s3m.end());
     },
     [](std::span<const std::uint8_t> s3m, const AssetSet&, const std::string& name, Report& report) {
       CheckSong(s3m, name, report);
     },
     nullptr, [](const AssetSet& s) { return s.song; }},
}};

std::string Padded(const std::string& text) {
  // Pads to a 16-character column, with at least one space after a longer name. "title.png" (9
  // characters) gets 7 spaces, "background.png" (14) gets 2, and any name of 15 or more characters
  // gets exactly 1.
  return text + std::string(16 - std::min<std::size_t>(15, text.size()), ' ');
}

}  // namespace

// The whole array as a read-only span; a caller that loops over it meets the assets in Asset
// order.
std::span<const CatalogueEntry> Catalogue() { return kCatalogue; }

// No range check is made: asset must be one of the eleven enumerators.
const CatalogueEntry& Entry(Asset asset) { return kCatalogue[static_cast<std::size_t>(asset)]; }

const CatalogueEntry* FindByFile(const std::string& file_name) {
  // A linear search over both file names of each row, where the first match wins. "magazine.ini"
  // is the editable file of both the charset row and the palettes row, so it finds the charset
  // row, which comes first. "song.s3m" finds the song row through either name.
  for (const CatalogueEntry& e : kCatalogue) {
    if (file_name == e.raw_file || file_name == e.editable_file) return &e;
  }
  return nullptr;
}

std::size_t FileLimit(const std::string& name) {
  const CatalogueEntry* e = FindByFile(name);
  if (e == nullptr) return 0;
  // A name that is both forms, such as song.s3m, gets the editable limit. For magazine.ini the
  // charset row's kSettingsMaxBytes is used.
  return name == e->editable_file ? e->max_editable_bytes : e->max_raw_bytes;
}

bool TakesFile(const std::string& name, std::uintmax_t bytes, Report& report) {
  const std::size_t limit = FileLimit(name);
  // A limit of zero is how FileLimit says the name is no file of a set.
  if (limit == 0) {
    // A set file's name in other capitals would leave the stock file
    // running in its place without a word.
    std::string lower = name;
    // ASCII-only lower-casing. For example, "Title.PNG" becomes "title.png", which is a set file,
    // so it is warned about rather than noted.
    for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    // Only a name that changes when lowered and then names a set file gets the warning; every
    // other unknown name gets a note.
    if (lower != name && FileLimit(lower) != 0) {
      report.Warning(name, "", "not read: names are lower case; did you mean " + lower + "?");
    } else {
      report.Note(name, "", "not a file of an asset set; left alone");
    }
    return false;
  }
  // The limit is widened to std::uintmax_t, the type of the file size, so a size too large for
  // std::size_t is not cut down before the comparison.
  if (bytes <= limit) return true;
  report.Error(name, "", Say(bytes, " bytes, not read"), Say("at most ", limit));
  return false;
}

std::string CatalogueHelp() {
  std::string out = "Asset set files (editable form / raw form):\n";
  for (const CatalogueEntry& e : kCatalogue) {
    // The charset and palettes rows both edit magazine.ini, so they are left out of the loop and
    // share the one line written after it.
    if (std::string(e.editable_file) == kSettingsFile) continue;
    out += Say("  ", Padded(e.editable_file), Padded(e.raw_file), e.limits, "\n");
  }
  out += Say("  ", kSettingsFile,
             "    charset.bin, palettes.bin: the font's characters, the text palettes and "
             "tints, the music's start positions\n");
  out += "--check-assets and --assets exit with 1 when the set has errors.\n";
  return out;
}

}  // namespace glassmag::formats
