// Whole asset sets: read from files (either form, mixed, with what is missing
// taken from another set), checked, and written back out as files. Every
// step loops over the catalogue (formats/catalogue.h).
#pragma once

#include <set>
#include <string>

#include "formats/asset_set.h"
#include "formats/finding.h"

namespace glassmag::formats {

// Builds a set from `files`, either form or both mixed; what is missing comes
// from `fallback` with a note. Every finding goes into `report`; the set is
// usable only when the report has no error.
AssetSet LoadAssetSet(const FileMap& files, const AssetSet& fallback, Report& report);

// LoadAssetSet for the files a user gave (a folder, the page's drop, a packed
// program): `refused` are the files that were there but not read (too large,
// unreadable), whose refusal is already in `report`. The refusal is the one
// finding of its asset: the asset is not also said to be missing.
AssetSet LoadChecked(const FileMap& files, const std::set<std::string>& refused, const AssetSet& fallback,
                     Report& report);

// The files an error of `report` names: what a reader refused.
std::set<std::string> FilesWithErrors(const Report& report);

// Checks every block and table of a set in its raw form, under the raw file
// names: what a set loaded without errors must pass (the fuzzers hold
// LoadAssetSet to it).
void CheckAssetSet(const AssetSet& set, Report& report);

// The set as files: the editable form (PNG, UTF-8 texts, magazine.ini,
// song.s3m), or with `raw` the blocks as the program holds them.
FileMap ExportAssetSet(const AssetSet& set, bool raw);

// The palettes.bin block of a set's tables.
Bytes PalettesBlock(const MagazineTables& tables);

}  // namespace glassmag::formats
