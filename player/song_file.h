// A song as the player got it: its bytes and the name it is shown by.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace glassmag::player {

struct SongFile {
  std::string name;  // as the user gave it; "the magazine's song" for our own
  std::vector<std::uint8_t> bytes;
};

// The most an S3M song can address: a 24-bit sample parapointer (16-byte
// units) plus the longest sample the driver plays. Anything past it is never
// read, so a larger file is refused rather than held in memory.
inline constexpr std::uint64_t kLargestUsefulSongBytes = (std::uint64_t{1} << 28) + 0x10000;

// Reads `path`; an empty string on success, else what went wrong, ready to
// print after the program's name ("x.s3m: a folder, not a song ...").
std::string ReadSongFile(const std::string& path, SongFile& song);

SongFile MagazineSong();

}  // namespace glassmag::player
