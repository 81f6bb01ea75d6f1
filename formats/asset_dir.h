// An asset set's folder on disk. Reading is bounded: a file larger than its
// catalogue limit is refused with a message and never read (the same rule
// as every other way a set comes in: catalogue.h, TakesFile). Writing never
// loses a user's file: see WriteAssetDir.
#pragma once

#include <string>

#include "formats/asset_load.h"

namespace glassmag::formats {

// The set's files in `dir`; others are noted and left alone. An unreadable
// folder is an error in `report` naming the folder; a file that cannot be
// read (past its limit, a link that leads nowhere, a FIFO) is an error naming
// that file, and the other files are still read.
FileMap ReadAssetDir(const std::string& dir, Report& report);

// Writes an exported set into `dir` so that nothing of the user's is lost.
// A new folder is written whole under a temporary name beside it and renamed.
// In an existing folder every file is first written to a temporary there and
// renamed into place only once all are written, so a failure leaves the
// folder as it was. A file of the same name holding other bytes, and a set
// file that this export does not write (the other form, which would be read
// with the set), are in the way: nothing is written unless `force`, which
// replaces and removes them. Links and anything but plain files under a set
// file's name are never followed, opened or replaced. An empty string on
// success, otherwise what went wrong (one line per file in the way).
std::string WriteAssetDir(const FileMap& files, const std::string& dir, bool force);

// Reads one file of a set, named `name` in findings: refused unread past
// its catalogue limit (catalogue.h, TakesFile), an error when it is not a
// plain file. Never blocks on a FIFO.
bool ReadSetFile(const std::string& path, const std::string& name, Bytes& out, Report& report);

}  // namespace glassmag::formats
