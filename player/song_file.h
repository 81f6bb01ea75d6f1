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
  std::string unread = {};  // what of the file was left unread, and why; empty when none was
};

// The most of a song the player reads: the largest song whose samples keep
// within 64 KiB (an asset set's song keeps within 1 MiB, but the player
// plays any S3M it can). Of a larger file only that much is read, and it is
// refused unless every sample's played part lies there
// (formats::S3mSamplesPlayedPast).
inline constexpr std::uint64_t kLargestSongBytes = formats::kS3mLargestSongBytes;

// Reads `path`; an empty string on success, else what went wrong as one
// finding ("x.s3m: error: a folder, not a song (...)").
std::string ReadSongFile(const std::string& path, SongFile& song);

SongFile MagazineSong();

}  // namespace glassmag::player
