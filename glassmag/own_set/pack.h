// A packed magazine: the program with an asset set appended, so that one file
// runs that magazine alone. Layout at the end of the executable:
//   entries: (u32 name length, name, u32 data length, data) ...
//   u64 length of the entries, then the 8-byte mark "GMAGSET1"
// All numbers little-endian. The program looks for the mark at start.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "formats/asset_set.h"

namespace glassmag::host {

inline constexpr std::size_t kMaxPackedBytes = 64u << 20;

// The entries and trailer to append for `files`.
formats::Bytes PackTrailer(const formats::FileMap& files);

// Where the program proper ends in `image` (before any packed set), and the
// packed files when there are any. Bounded: a bad trailer gives an error.
struct Unpacked {
  std::size_t program_bytes = 0;
  std::optional<formats::FileMap> files;
  std::string error;
};
Unpacked Unpack(std::span<const std::uint8_t> tail, std::size_t image_bytes);

// Reads the packed set of the executable at `path` (the running program:
// /proc/self/exe). Nothing when it carries none.
Unpacked ReadPackedSet(const std::string& path);

// Writes `out`: the program at `self` without its own packed set, then
// `files`; made executable. An empty string on success.
std::string WritePackedProgram(const std::string& self, const formats::FileMap& files, const std::string& out);

}  // namespace glassmag::host
