// What is at a name before anything is written there: looked at with lstat,
// never through a link, and never by opening a FIFO.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace glassmag::files {

using Parts = std::span<const std::span<const std::uint8_t>>;

enum class Existing {
  kNone,      // nothing there
  kSame,      // a plain file holding exactly the bytes to write
  kDiffers,   // a plain file holding other bytes
  kLink,      // a symbolic link (never followed)
  kNotPlain,  // a folder, FIFO, device or socket
};

struct Inspected {
  Existing state = Existing::kNone;
  std::string kind;    // for kNotPlain: "a folder", "a FIFO", ...
  std::string target;  // for kLink: where it points
  bool dangling = false;
  std::string error;  // set when the name could not be looked at
};

// `dir_fd`: the folder to look in (AT_FDCWD for `name` as a path). `want`:
// the bytes that would be written, compared with a plain file's.
Inspected Inspect(int dir_fd, const std::string& name, Parts want);

// "PATH: why glassmag will not write there (what to do)" for a link, a
// non-plain file or a name that could not be looked at; `elsewhere` ends the
// advice ("export elsewhere").
std::string Refusal(const std::string& path, const Inspected& what, const std::string& elsewhere);

// "a folder", "a FIFO", "a device", "a socket" for a st_mode that is not a
// plain file's.
std::string FileKind(unsigned mode);

// The reason of the last failed system call, as strerror says it.
std::string SystemError();

}  // namespace glassmag::files
