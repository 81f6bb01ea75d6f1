// Writing files a user may already have, without losing theirs: whatever is
// in the way is looked at without following a link or opening a FIFO, and
// new contents go to a temporary beside the target that is renamed over it
// only once complete.
#pragma once

#include <span>
#include <string>

#include "formats/asset_set.h"

namespace glassmag::formats {

// What is at a name, looked at with lstat and, for a plain file, its bytes.
enum class Existing {
  kNone,      // nothing there
  kSame,      // a plain file holding exactly the bytes to write
  kDiffers,   // a plain file holding other bytes
  kLink,      // a symbolic link (never followed)
  kNotPlain,  // a folder, FIFO, device or socket
};
struct Inspected {
  Existing state = Existing::kNone;
  std::string kind;   // for kNotPlain: "a folder", "a FIFO", ...
  std::string error;  // set when the name could not be looked at
};
// `dir_fd`: the folder to look in (AT_FDCWD for `name` as a path).
Inspected Inspect(int dir_fd, const std::string& name, std::span<const std::span<const std::uint8_t>> want);

// Writes `parts` into a new file beside `name` in `dir_fd` (a hidden name of
// its own, never an existing file), flushed to disk, with `mode` (less the
// umask). `temp` is its name. An empty string on success; on failure the
// temporary is gone.
std::string WriteTemporary(int dir_fd, const std::string& name, std::span<const std::span<const std::uint8_t>> parts,
                           unsigned mode, std::string& temp);

// Makes a new empty folder beside `path` (a hidden name of its own); `temp`
// is its name. An empty string on success.
std::string MakeTemporaryFolder(const std::string& path, std::string& temp);

// "a folder", "a FIFO", "a device", "a socket" for a st_mode that is not a
// plain file's.
std::string FileKind(unsigned mode);

// The reason of the last failed system call, as strerror says it.
std::string SystemError();

}  // namespace glassmag::formats
