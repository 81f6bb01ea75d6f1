// Writing files a user may already have, without losing theirs: whatever is
// in the way is looked at without following a link or opening a FIFO, and
// new contents go to a temporary beside the target that is renamed over it
// only once complete.
#pragma once

#include <cstdio>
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

// An output file written piece by piece (a WAV, a video, a frame), the way
// a user's file is never lost: into a new temporary beside `path`, renamed
// over it by Commit, removed if never committed. A name that is a device or
// a FIFO (/dev/null, a pipe to another program) is written as it is, since
// nothing there can be lost and renaming over it would be wrong. A link to
// a plain file is refused, not followed.
class ReplacingFile {
 public:
  ReplacingFile() = default;
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // An empty string, or "PATH: why not". With `open_file` false nothing is
  // left open, for a library that opens WritePath() itself.
  std::string Open(const std::string& path, bool open_file = true);
  // The open file, for the caller to write and close; null after that.
  std::FILE* Release();
  // The name written under: the temporary, or the path for a device or FIFO.
  const std::string& WritePath() const { return write_path_; }
  // After the file is closed: puts it in place. An empty string, or why not.
  std::string Commit();

 private:
  std::string path_;
  std::string write_path_;
  std::FILE* file_ = nullptr;
  bool temporary_ = false;
};

// Makes a new empty folder beside `path` (a hidden name of its own); `temp`
// is its name. An empty string on success.
std::string MakeTemporaryFolder(const std::string& path, std::string& temp);

// "a folder", "a FIFO", "a device", "a socket" for a st_mode that is not a
// plain file's.
std::string FileKind(unsigned mode);

// The reason of the last failed system call, as strerror says it.
std::string SystemError();

}  // namespace glassmag::formats
