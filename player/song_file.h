// A song as the player got it: its bytes and the name it is shown by.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/s3m.h"

namespace glassmag::player {

struct SongFile {
  std::string name;  // as the user gave it; "the magazine's song" for our own
  std::vector<std::uint8_t> bytes;
};

// The largest song the player reads: the largest the format holds (an asset
// set's song keeps within 1 MiB, but the player plays any S3M it can). A
// larger file is refused by its size, before any of it is read.
inline constexpr std::uint64_t kLargestSongBytes = formats::kS3mLargestSongBytes;

// Reads `path`; an empty string on success, else what went wrong as one
// finding ("x.s3m: error: a folder, not a song (...)").
std::string ReadSongFile(const std::string& path, SongFile& song);

SongFile MagazineSong();

}  // namespace glassmag::player
