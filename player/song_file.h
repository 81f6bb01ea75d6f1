// A song as the player got it: its bytes and the name it is shown by.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/layout.h"

namespace glassmag::player {

struct SongFile {
  std::string name;  // as the user gave it; "the magazine's song" for our own
  std::vector<std::uint8_t> bytes;
};

// The largest song the player reads, the same as an asset set's: a larger
// file is refused by its size, before any of it is read.
inline constexpr std::uint64_t kLargestSongBytes = formats::kSongMaxBytes;

// Reads `path`; an empty string on success, else what went wrong as one
// finding ("x.s3m: error: a folder, not a song (...)").
std::string ReadSongFile(const std::string& path, SongFile& song);

SongFile MagazineSong();

}  // namespace glassmag::player
