// An asset set: the blocks the magazine reads, in the layouts it reads them,
// plus the tables a set may change. The embedded set, a folder of one's own
// and a packed program all reach the magazine as one of these.
#pragma once

#include <array>
#include <map>
#include <string>

#include "formats/finding.h"
#include "formats/image.h"
#include "formats/settings.h"

namespace glassmag::formats {

struct AssetSet {
  Bytes title;       // PCX
  Bytes picture;     // RIX3
  Bytes background;  // three planes
  Bytes christmas;   // one bit a pixel
  Bytes font;        // 58 x 24 bytes
  std::array<Bytes, kTextCount> texts;  // NUL-terminated 64-byte lines
  Bytes song;        // S3M
  MagazineTables tables;
};

// File name to content: a folder read into memory, or the files a packed
// program carries.
using FileMap = std::map<std::string, Bytes>;

// Builds a set from `files`, either form or both mixed; what is missing comes
// from `fallback` with a note. Every finding goes into `report`; the set is
// usable only when the report has no error.
AssetSet LoadAssetSet(const FileMap& files, const AssetSet& fallback, Report& report);

// Checks every block and table of a set in its raw form (`names` are the raw
// file names). LoadAssetSet calls it; it is exposed for tests.
void CheckAssetSet(const AssetSet& set, Report& report);

// The set as files: the editable form (PNG, UTF-8 texts, magazine.ini,
// song.s3m), or with `raw` the blocks as the program holds them.
FileMap ExportAssetSet(const AssetSet& set, bool raw);

// The palettes.bin block of a set's tables, and back.
Bytes PalettesBlock(const MagazineTables& tables);

}  // namespace glassmag::formats
