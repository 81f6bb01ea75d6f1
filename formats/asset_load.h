// Whole asset sets: read from files (either form, mixed, with what is missing
// taken from another set), checked, and written back out as files.
#pragma once

#include "formats/asset_set.h"
#include "formats/finding.h"

namespace glassmag::formats {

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
