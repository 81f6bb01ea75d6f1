// An asset set's folder on disk. Reading is bounded: a file larger than its
// catalogue limit is refused with a message and never read.
#pragma once

#include <string>

#include "formats/asset_load.h"

namespace glassmag::formats {

// The set's files in `dir`; others are noted and left alone. An unreadable
// folder or file, or one past its limit, is an error in `report`.
FileMap ReadAssetDir(const std::string& dir, Report& report);

// Writes every file into `dir` (made when missing). An empty string on
// success, otherwise what went wrong.
std::string WriteAssetDir(const FileMap& files, const std::string& dir);

// Reads at most `limit` bytes of one file; an error when it is larger.
bool ReadBoundedFile(const std::string& path, std::size_t limit, const std::string& name, Bytes& out, Report& report);

}  // namespace glassmag::formats
