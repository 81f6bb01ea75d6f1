#include "player/song_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "assets/assets.h"

namespace glassmag::player {

std::string ReadSongFile(const std::string& path, SongFile& song) {
  song.name = path;
  song.bytes.clear();
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return path + ": a folder, not a song (give the S3M file itself)";
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return path + ": cannot open it: " + std::strerror(errno);
  std::vector<std::uint8_t> buffer(1 << 16);
  std::string failure;
  for (;;) {
    const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file);
    song.bytes.insert(song.bytes.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
    if (song.bytes.size() > kLargestUsefulSongBytes) {
      failure = path + ": larger than 256 MiB, more than an S3M song can address: not a song";
      break;
    }
    if (got < buffer.size()) {
      if (std::ferror(file)) failure = path + ": cannot read it: " + std::strerror(errno);
      break;
    }
  }
  std::fclose(file);
  if (!failure.empty()) song.bytes.clear();
  return failure;
}

SongFile MagazineSong() {
  const auto image = assets::ModuleImage();
  return {"the magazine's song", {image.begin(), image.end()}};
}

}  // namespace glassmag::player
