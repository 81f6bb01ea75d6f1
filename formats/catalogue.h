// The asset catalogue: the one table of what a magazine is made of. Each
// entry names its files in the raw form (the block exactly as the program
// holds it) and the editable form, its format, size and limits, and carries
// the functions that import, check and export it, as a tracker library
// keeps one row per module format. Loading, checking, exporting, reading a
// folder, the page's set and the help text all loop over it; a new asset is
// a new row here and a slot in AssetSet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "formats/asset_set.h"
#include "formats/finding.h"

namespace glassmag::formats {

enum class Asset {
  kTitle,
  kPicture,
  kBackground,
  kChristmas,
  kFont,
  kCharset,
  kText1,
  kText2,
  kText3,
  kPalettes,
  kSong
};

// The block an asset is held as in a set; null for the tables (the font's
// characters, the palettes), which magazine.ini holds with the rest of
// MagazineTables.
using SlotFn = Bytes* (*)(AssetSet& set);
// The raw block of a set's asset, as the raw form writes it.
using RawFn = Bytes (*)(const AssetSet& set);
// The editable file into its block; findings in `report`, nothing on an
// error. `building` is the set as loaded so far (its tables are final),
// `fallback` the set that gives what a folder leaves out.
using ImportFn = std::optional<Bytes> (*)(std::span<const std::uint8_t> file, const AssetSet& building,
                                          const AssetSet& fallback, const std::string& name, Report& report);
// A check of a block against the rest of `set` (its tables).
using CheckFn = void (*)(std::span<const std::uint8_t> block, const AssetSet& set, const std::string& name,
                         Report& report);
// The block as its editable file.
using ExportFn = Bytes (*)(const AssetSet& set);

struct CatalogueEntry {
  Asset asset;
  const char* name;           // as the help text calls it
  const char* raw_file;       // the block as linked in
  const char* editable_file;  // what a person edits; "magazine.ini" for the tables
  const char* format;         // the raw block's format
  std::size_t raw_bytes;      // fixed size of the block, 0 where it varies
  std::size_t max_raw_bytes;  // a larger raw file is refused unread
  std::size_t max_editable_bytes;
  const char* limits;  // what the content must respect
  SlotFn slot;
  RawFn raw;
  ImportFn import;            // null for the tables: the settings reader does them
  CheckFn check;              // the raw block as given
  CheckFn check_with_others;  // run after either form was given; may be null
  ExportFn to_editable;       // null for the tables
};

inline constexpr const char* kSettingsFile = "magazine.ini";

std::span<const CatalogueEntry> Catalogue();
const CatalogueEntry& Entry(Asset asset);
// The entry one of whose files is `file_name`, or null.
const CatalogueEntry* FindByFile(const std::string& file_name);

// The most bytes a set's file `name` may hold; 0 when the name is no file of
// a set.
std::size_t FileLimit(const std::string& name);

// Whether a file `name` of `bytes` bytes is taken into a set, wherever it
// comes from (a folder, the page, a packed program). A name no set file has
// is noted and left alone, or warned about where it is one in other
// capitals; a file past its limit is an error and is not read.
bool TakesFile(const std::string& name, std::uintmax_t bytes, Report& report);

// The catalogue as a table for --help and the README.
std::string CatalogueHelp();

}  // namespace glassmag::formats
