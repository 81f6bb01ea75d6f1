// The asset catalogue: every asset a magazine is made of, its files in the
// raw form (the block exactly as the program holds it) and in the editable
// form, its format, size and limits. The build tools, the exporter, the
// importer, the checker and the help text all read it from here.
#pragma once

#include <cstddef>
#include <span>
#include <string>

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
};

std::span<const CatalogueEntry> Catalogue();
const CatalogueEntry& Entry(Asset asset);
// The entry one of whose files is `file_name`, or null.
const CatalogueEntry* FindByFile(const std::string& file_name);

inline constexpr const char* kSettingsFile = "magazine.ini";

// The catalogue as a table for --help and the README.
std::string CatalogueHelp();

}  // namespace glassmag::formats
