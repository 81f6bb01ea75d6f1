// Temporaries beside the name they will replace: ".NAME.glassmag-" and 16
// random hex digits, made with O_EXCL so that no one can predict or
// pre-create one, and locked (flock) for as long as their writer lives.
// A run killed outright leaves its temporary behind; the next write of the
// same name removes it when it is ours for certain: our prefix, a plain file
// (or a folder of plain files) owned by us, unlocked, and untouched for
// kStaleSeconds.
#pragma once

#include <string>

namespace glassmag::files {

// A lock held this long after its last change, or none: a killed writer's.
inline constexpr int kStaleSeconds = 2;

// Whether `filename` (no folder) is a temporary of ours, of any name.
bool IsTemporaryName(const std::string& filename);

// `name` is a file's name in the folder `dir_fd`, without a folder part.

// A new temporary file for `name` in `dir_fd`, created with `mode` (less the
// umask) and locked; its name in `temp`. The descriptor, or -1 with errno set.
int CreateTemporary(int dir_fd, const std::string& name, unsigned mode, std::string& temp);

// A new locked temporary folder for `name` in `dir_fd`; the descriptor of the
// folder (its lock lives with it), or -1 with errno set.
int CreateTemporaryFolder(int dir_fd, const std::string& name, std::string& temp);

// Removes what killed runs left of temporaries for `name` in `dir_fd` (see
// above), or of any name when `name` is empty; everything else is left
// alone. One look at the whole folder: a writer of many files into one
// folder (frames) calls it once with no name rather than for every file.
void RemoveStaleTemporaries(int dir_fd, const std::string& name);

// Renames the temporary `temp` (a file or a folder) to `name` in `dir_fd`
// unless something is at `name` already: 0, or -1 with errno set (EEXIST:
// something is there, left alone). Atomic where the file system knows
// RENAME_NOREPLACE; elsewhere PlaceByLink's way.
int PlaceNew(int dir_fd, const std::string& temp, const std::string& name);

// PlaceNew without the rename flag: a file is hard-linked to `name` (which
// fails on anything there) and its temporary name then removed; a folder,
// or a file system without hard links, is renamed after a look that
// nothing is there (a rename replaces at most an empty folder).
int PlaceByLink(int dir_fd, const std::string& temp, const std::string& name);

}  // namespace glassmag::files
