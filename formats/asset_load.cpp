/*
 * Turns a map of file names to bytes into an AssetSet, checks sets, and turns sets back into
 * files, each step driven by the catalogue. LoadAssetSet starts from a copy of the fallback set
 * and builds the tables in TablesFrom from magazine.ini, charset.bin and palettes.bin. It then
 * loads each catalogue entry that has a slot through LoadBlock and checks music order positions
 * against the song. LoadChecked runs this into its own report and drops notes about assets whose
 * files were already refused. ExportAssetSet and PalettesBlock go the other way.
 */
#include "formats/asset_load.h"

#include <algorithm>

#include "formats/blocks.h"
#include "formats/catalogue.h"
#include "formats/internal/s3m_bytes.h"
#include "formats/s3m.h"
#include "formats/settings.h"
#include "formats/text_util.h"

namespace glassmag::formats {
namespace {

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
  // When an entry's two names are the same, finding "both" is one file, so no warning is given.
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
    // Only bytes whose character differs between the two pages are listed; bytes that read alike
    // in both pages are skipped.
    if (ByteToUnicode(b, own) == ByteToUnicode(b, page)) continue;
    changed += (changed.empty() ? "" : ", ") + DescribeCharacter(ByteToUnicode(b, page), page);
  }
  if (changed.empty()) return;
  report.Warning(
      kSettingsFile, "[font] code_page",
      "no [font] characters: the magazine's own font characters are read in " + PageName(page) + " as " + changed,
      "[font] characters naming the letters of font.png in " + PageName(page));
}

// Charset priority runs magazine.ini, then charset.bin, then the fallback's characters.
// palettes.bin replaces the fallback's colours, and magazine.ini then replaces the colours of each
// text it names.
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

  const CatalogueEntry& charset = Entry(Asset::kCharset);
  const Bytes* charset_bin = Find(files, charset.raw_file);
  // The code page is set first, so the comparison at the last charset branch is made against the
  // new page.
  if (settings.code_page) tables.code_page = *settings.code_page;
  if (settings.charset) {
    tables.charset = *settings.charset;
    if (charset_bin)
      report.Warning(charset.raw_file, "", "magazine.ini gives [font] characters too",
                     "one of them; magazine.ini is used");
  } else if (charset_bin) {
    charset.check(*charset_bin, fallback, charset.raw_file, report);
    // A block of the wrong size is reported by check and not copied, so the fallback's characters
    // stay.
    if (charset_bin->size() == kCharsetBytes)
      std::copy(charset_bin->begin(), charset_bin->end(), tables.charset.begin());
  } else if (tables.code_page != fallback.tables.code_page) {
    WarnCharsetOfOtherPage(tables.charset, fallback.tables.code_page, tables.code_page, report);
  }

  const CatalogueEntry& palettes = Entry(Asset::kPalettes);
  const Bytes* palettes_bin = Find(files, palettes.raw_file);
  if (palettes_bin) {
    palettes.check(*palettes_bin, fallback, palettes.raw_file, report);
    if (palettes_bin->size() == kPalettesBytes) {
      for (std::size_t t = 0; t < kTextCount; ++t) {
        for (std::size_t c = 0; c < kStoredColours; ++c) {
          // Each text takes kTextPaletteBytes bytes with 3 per colour, so text 1, colour 2 starts
          // at kTextPaletteBytes + 6.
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
        // Texts are numbered from 1 in magazine.ini, hence t + 1.
        report.Warning(palettes.raw_file, "", Say("magazine.ini gives [text", t + 1, "] colours too"),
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

void CheckMusicOrders(const AssetSet& set, const std::string& file, Report& report) {
  // A song too short to hold the order count word is not checked.
  if (set.song.size() < kS3mOrderCountAt + 2) return;
  const int orders = S3mBytes(set.song).Word(kS3mOrderCountAt);
  auto check = [&](int position, const std::string& place) {
    // Valid positions run from 0 to orders - 1; with 10 orders, position 10 is warned about.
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

// One asset held as a block: imported from its editable file where there is
// one, else its raw block taken and checked.
void LoadBlock(const FileMap& files, const CatalogueEntry& e, const AssetSet& fallback, AssetSet& set, Report& report) {
  // `slot` gives this asset's block inside `set`, which already holds the fallback's copy.
  Bytes& target = *e.slot(set);
  const Source s = Look(files, e, report);
  if (s.editable) {
    // An import that gives no block leaves the fallback's block in place.
    if (auto block = e.import(*s.editable, set, fallback, e.editable_file, report)) target = std::move(*block);
  } else if (s.raw) {
    // The raw bytes are kept even when check reports problems with them.
    target = *s.raw;
    e.check(target, set, e.raw_file, report);
  }
  // The cross-check runs only when a file was given, and names the file that was used.
  if (e.check_with_others != nullptr && (s.editable || s.raw)) {
    e.check_with_others(target, set, s.editable ? e.editable_file : e.raw_file, report);
  }
}

}  // namespace

// The inverse of the palettes.bin reading in TablesFrom, at the same offsets; bytes outside the
// stored colours stay 0.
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
  for (const CatalogueEntry& e : Catalogue()) {
    if (e.slot != nullptr) LoadBlock(files, e, fallback, set, report);  // the tables were read above
  }
  CheckMusicOrders(set, kSettingsFile, report);
  return set;
}

std::set<std::string> FilesWithErrors(const Report& report) {
  std::set<std::string> files;
  for (const Finding& f : report.findings()) {
    if (f.severity == Severity::kError) files.insert(f.file);
  }
  return files;
}

AssetSet LoadChecked(const FileMap& files, const std::set<std::string>& refused, const AssetSet& fallback,
                     Report& report) {
  // A report of its own lets notes be filtered before they reach `report`.
  Report load;
  AssetSet set = LoadAssetSet(files, fallback, load);
  // magazine.ini holds more than the font's characters: only its own refusal
  // stands for it.
  auto refused_asset = [&](const std::string& file) {
    const CatalogueEntry* e = file == kSettingsFile ? nullptr : FindByFile(file);
    for (const std::string& name : refused) {
      // For example, a refused raw file hides the "not in the folder" note that Look files under
      // its entry's editable name.
      if (name == file || (e != nullptr && (name == e->raw_file || name == e->editable_file))) return true;
    }
    return false;
  };
  for (const Finding& f : load.findings()) {
    // Only notes are dropped; warnings and errors always pass through.
    if (f.severity == Severity::kNote && refused_asset(f.file)) continue;
    report.Add(f);
  }
  return set;
}

void CheckAssetSet(const AssetSet& set, Report& report) {
  for (const CatalogueEntry& e : Catalogue()) {
    // The raw block is rebuilt from the set, so entries without a slot are checked as well.
    const Bytes block = e.raw(set);
    e.check(block, set, e.raw_file, report);
    if (e.check_with_others != nullptr) e.check_with_others(block, set, e.raw_file, report);
  }
  CheckMusicOrders(set, kSettingsFile, report);
}

FileMap ExportAssetSet(const AssetSet& set, bool raw) {
  FileMap files;
  for (const CatalogueEntry& e : Catalogue()) {
    if (raw) {
      files[e.raw_file] = e.raw(set);
    } else if (e.to_editable != nullptr) {
      files[e.editable_file] = e.to_editable(set);
    }
  }
  const std::string ini = WriteSettings(set.tables, /*with_blocks=*/!raw);
  files[kSettingsFile] = Bytes(ini.begin(), ini.end());
  // Characters that cannot stand between magazine.ini's quotes go raw.
  const CatalogueEntry& charset = Entry(Asset::kCharset);
  // In the editable form, charset.bin is written next to magazine.ini only when the characters
  // cannot be put in its quotes.
  if (!raw && !CharsetFitsSettings(set.tables.charset)) files[charset.raw_file] = charset.raw(set);
  return files;
}

}  // namespace glassmag::formats
