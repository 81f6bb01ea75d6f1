#include "formats/asset_load.h"

#include <algorithm>

#include "formats/blocks.h"
#include "formats/catalogue.h"
#include "formats/pcx.h"
#include "formats/picture_files.h"
#include "formats/text.h"
#include "formats/text_util.h"

namespace glassmag::formats {
namespace {

constexpr std::size_t kOrderCountOffset = 0x20;

const Bytes* Find(const FileMap& files, const std::string& name) {
  const auto it = files.find(name);
  return it == files.end() ? nullptr : &it->second;
}

// Which file gives an asset: the editable one wins where both are there.
struct Source {
  const Bytes* editable = nullptr;
  const Bytes* raw = nullptr;
};

Source Look(const FileMap& files, const CatalogueEntry& e, Report& report) {
  Source s{Find(files, e.editable_file), Find(files, e.raw_file)};
  if (s.editable && s.raw && std::string(e.editable_file) != e.raw_file) {
    report.Warning(e.raw_file, "", Say("both ", e.editable_file, " and ", e.raw_file, " are in the folder"),
                   Say("one of them; ", e.editable_file, " is used"));
  }
  if (!s.editable && !s.raw) {
    report.Note(e.editable_file, "", Say("not in the folder: the magazine's own ", e.name, " is used"));
  }
  return s;
}

// The magazine's own font characters are bytes of its own page; read in
// another they are other letters, which its font does not draw.
void WarnCharsetOfOtherPage(const Charset& charset, CodePage own, CodePage page, Report& report) {
  std::string changed;
  for (std::uint8_t b : charset) {
    if (ByteToUnicode(b, own) == ByteToUnicode(b, page)) continue;
    changed += (changed.empty() ? "" : ", ") + DescribeCharacter(ByteToUnicode(b, page), page);
  }
  if (changed.empty()) return;
  report.Warning(
      kSettingsFile, "[font] code_page",
      "no [font] characters: the magazine's own font characters are read in " + PageName(page) + " as " + changed,
      "[font] characters naming the letters of font.png in " + PageName(page));
}

MagazineTables TablesFrom(const FileMap& files, const AssetSet& fallback, Report& report) {
  MagazineTables tables = fallback.tables;
  Settings settings;
  if (const Bytes* ini = Find(files, kSettingsFile)) {
    settings = ParseSettings(*ini, kSettingsFile, report);
  } else {
    report.Note(kSettingsFile, "",
                "not in the folder: the magazine's own font characters, palettes and music "
                "positions are used, or charset.bin and palettes.bin where given");
  }

  const Bytes* charset_bin = Find(files, Entry(Asset::kCharset).raw_file);
  if (settings.code_page) tables.code_page = *settings.code_page;
  if (settings.charset) {
    tables.charset = *settings.charset;
    if (charset_bin)
      report.Warning("charset.bin", "", "magazine.ini gives [font] characters too",
                     "one of them; magazine.ini is used");
  } else if (charset_bin) {
    CheckCharset(*charset_bin, "charset.bin", report);
    if (charset_bin->size() == kCharsetBytes)
      std::copy(charset_bin->begin(), charset_bin->end(), tables.charset.begin());
  } else if (tables.code_page != fallback.tables.code_page) {
    WarnCharsetOfOtherPage(tables.charset, fallback.tables.code_page, tables.code_page, report);
  }

  const Bytes* palettes_bin = Find(files, Entry(Asset::kPalettes).raw_file);
  if (palettes_bin) {
    CheckPalettes(*palettes_bin, "palettes.bin", report);
    if (palettes_bin->size() == kPalettesBytes) {
      for (std::size_t t = 0; t < kTextCount; ++t) {
        for (std::size_t c = 0; c < kStoredColours; ++c) {
          const std::size_t at = t * kTextPaletteBytes + 3 * c;
          tables.texts[t].colours[c] = {(*palettes_bin)[at], (*palettes_bin)[at + 1], (*palettes_bin)[at + 2]};
        }
      }
    }
  }
  for (std::size_t t = 0; t < kTextCount; ++t) {
    if (settings.colours[t]) {
      tables.texts[t].colours = *settings.colours[t];
      if (palettes_bin) {
        report.Warning("palettes.bin", "", Say("magazine.ini gives [text", t + 1, "] colours too"),
                       "one of them; magazine.ini is used");
      }
    }
    if (settings.tints[t]) tables.texts[t].tint = *settings.tints[t];
    if (settings.music_start_orders[t]) tables.music_start_orders[t] = *settings.music_start_orders[t];
  }
  if (settings.picture_order) tables.picture_order = *settings.picture_order;
  for (std::size_t t = 0; t < kTextCount; ++t) {
    if (settings.languages[t]) tables.languages[t] = *settings.languages[t];
  }
  if (settings.picture_description) tables.picture_description = *settings.picture_description;
  return tables;
}

// A picture asset: imported from its PNG, or its raw block checked.
template <typename Import, typename Check>
void LoadPicture(const FileMap& files, Asset asset, Bytes& target, Import import, Check check, Report& report) {
  const CatalogueEntry& e = Entry(asset);
  const Source s = Look(files, e, report);
  if (s.editable) {
    if (auto block = import(*s.editable, e.editable_file)) target = std::move(*block);
  } else if (s.raw) {
    target = *s.raw;
    check(target, e.raw_file);
  }
}

void CheckMusicOrders(const AssetSet& set, const std::string& file, Report& report) {
  if (set.song.size() < kOrderCountOffset + 2) return;
  const int orders = set.song[kOrderCountOffset] | (set.song[kOrderCountOffset + 1] << 8);
  auto check = [&](int position, const std::string& place) {
    if (position >= orders) {
      report.Warning(file, place, Say("order position ", position, " is past the song's ", orders, " orders"),
                     Say("0..", orders - 1, "; the music then goes on from the song's start"));
    }
  };
  for (std::size_t t = 0; t < kTextCount; ++t) {
    check(set.tables.music_start_orders[t], Say("[text", t + 1, "] music_order"));
  }
  check(set.tables.picture_order, "[picture] music_order");
}

}  // namespace

Bytes PalettesBlock(const MagazineTables& tables) {
  Bytes block(kPalettesBytes, 0);
  for (std::size_t t = 0; t < kTextCount; ++t) {
    for (std::size_t c = 0; c < kStoredColours; ++c) {
      const Dac6 colour = tables.texts[t].colours[c];
      const std::size_t at = t * kTextPaletteBytes + 3 * c;
      block[at] = colour.r;
      block[at + 1] = colour.g;
      block[at + 2] = colour.b;
    }
  }
  return block;
}

AssetSet LoadAssetSet(const FileMap& files, const AssetSet& fallback, Report& report) {
  AssetSet set = fallback;
  set.tables = TablesFrom(files, fallback, report);

  LoadPicture(
      files, Asset::kTitle, set.title,
      [&](const Bytes& png, const std::string& file) { return TitleFromPng(png, file, report); },
      [&](const Bytes& pcx, const std::string& file) { CheckTitlePcx(pcx, file, report); }, report);
  LoadPicture(
      files, Asset::kPicture, set.picture,
      [&](const Bytes& png, const std::string& file) { return PictureFromPng(png, fallback.picture, file, report); },
      [&](const Bytes& rix, const std::string& file) { CheckPictureRix(rix, file, report); }, report);
  LoadPicture(
      files, Asset::kBackground, set.background,
      [&](const Bytes& png, const std::string& file) { return BackgroundFromPng(png, set.tables, file, report); },
      [&](const Bytes& bin, const std::string& file) { CheckBackground(bin, file, report); }, report);
  LoadPicture(
      files, Asset::kChristmas, set.christmas,
      [&](const Bytes& png, const std::string& file) { return ChristmasFromPng(png, set.tables, file, report); },
      [&](const Bytes& bin, const std::string& file) { CheckChristmas(bin, file, report); }, report);
  LoadPicture(
      files, Asset::kFont, set.font,
      [&](const Bytes& png, const std::string& file) { return FontFromPng(png, file, report); },
      [&](const Bytes& bin, const std::string& file) { CheckFont(bin, file, report); }, report);
  for (const char* file : {Entry(Asset::kFont).editable_file, Entry(Asset::kFont).raw_file}) {
    if (Find(files, file) != nullptr) {
      CheckFontGlyphs(set.font, set.tables.charset, set.tables.code_page, file, report);
      break;
    }
  }

  const Asset texts[kTextCount] = {Asset::kText1, Asset::kText2, Asset::kText3};
  for (std::size_t t = 0; t < kTextCount; ++t) {
    const CatalogueEntry& e = Entry(texts[t]);
    const Source s = Look(files, e, report);
    if (s.editable) {
      if (auto block = ImportText(*s.editable, set.tables.charset, set.tables.code_page, e.editable_file, report))
        set.texts[t] = std::move(*block);
    } else if (s.raw) {
      set.texts[t] = *s.raw;
      CheckTextBlock(set.texts[t], set.tables.charset, set.tables.code_page, e.raw_file, report);
    }
  }

  const CatalogueEntry& song = Entry(Asset::kSong);
  if (const Bytes* s = Find(files, song.raw_file)) {
    set.song = *s;
    CheckSong(set.song, song.raw_file, report);
  } else {
    report.Note(song.raw_file, "", "not in the folder: the magazine's own song is used");
  }
  CheckMusicOrders(set, kSettingsFile, report);
  return set;
}

void CheckAssetSet(const AssetSet& set, Report& report) {
  CheckTitlePcx(set.title, "title.pcx", report);
  CheckPictureRix(set.picture, "picture.rix", report);
  CheckBackground(set.background, "background.bin", report);
  CheckChristmas(set.christmas, "christmas.bin", report);
  CheckFont(set.font, "font.bin", report);
  CheckFontGlyphs(set.font, set.tables.charset, set.tables.code_page, "font.bin", report);
  for (std::size_t t = 0; t < kTextCount; ++t)
    CheckTextBlock(set.texts[t], set.tables.charset, set.tables.code_page, Say("text", t + 1, ".bin"), report);
  CheckPalettes(PalettesBlock(set.tables), "palettes.bin", report);
  CheckSong(set.song, "song.s3m", report);
  CheckMusicOrders(set, kSettingsFile, report);
}

FileMap ExportAssetSet(const AssetSet& set, bool raw) {
  FileMap files;
  files["song.s3m"] = set.song;
  if (raw) {
    files["title.pcx"] = set.title;
    files["picture.rix"] = set.picture;
    files["background.bin"] = set.background;
    files["christmas.bin"] = set.christmas;
    files["font.bin"] = set.font;
    files["charset.bin"] = Bytes(set.tables.charset.begin(), set.tables.charset.end());
    for (std::size_t t = 0; t < kTextCount; ++t) files[Say("text", t + 1, ".bin")] = set.texts[t];
    files["palettes.bin"] = PalettesBlock(set.tables);
    const std::string tables = WriteSettings(set.tables, /*with_blocks=*/false);
    files[kSettingsFile] = Bytes(tables.begin(), tables.end());
    return files;
  }
  files["title.png"] = TitleToPng(set.title);
  files["picture.png"] = PictureToPng(set.picture);
  files["background.png"] = BackgroundToPng(set.background, set.tables);
  files["christmas.png"] = ChristmasToPng(set.christmas, set.tables);
  files["font.png"] = FontToPng(set.font);
  for (std::size_t t = 0; t < kTextCount; ++t) {
    const std::string text = ExportText(set.texts[t], set.tables.code_page);
    files[Say("text", t + 1, ".txt")] = Bytes(text.begin(), text.end());
  }
  const std::string ini = WriteSettings(set.tables);
  files[kSettingsFile] = Bytes(ini.begin(), ini.end());
  if (!CharsetFitsSettings(set.tables.charset)) {
    files["charset.bin"] = Bytes(set.tables.charset.begin(), set.tables.charset.end());
  }
  return files;
}

}  // namespace glassmag::formats
