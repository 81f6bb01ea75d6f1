#include "player/song_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "assets/assets.h"
#include "files/stream.h"
#include "formats/finding.h"

namespace glassmag::player {
namespace {

std::string Refusal(const std::string& path, const std::string& what, const std::string& allowed = {}) {
  return formats::FormatFinding({path, {}, formats::Severity::kError, what, allowed});
}

std::string TooLarge(const std::string& path, const std::string& size) {
  return Refusal(path, size + " bytes, not read",
                 "a song takes at most " + std::to_string(kLargestSongBytes) +
                     " bytes, the largest the format holds: 99 samples and 100 patterns of 64 KiB");
}

}  // namespace

std::string ReadSongFile(const std::string& path, SongFile& song) {
  song.name = path;
  song.bytes.clear();
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (std::filesystem::is_directory(status)) return Refusal(path, "a folder, not a song", "give the S3M file itself");
  // A plain file's size is known before reading; a pipe's only by reading
  // it, at most one byte past the limit.
  if (std::filesystem::is_regular_file(status)) {
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (!error && size > kLargestSongBytes) return TooLarge(path, std::to_string(size));
  }
  // A FIFO is waited for only a little, and a stop ends the wait.
  std::string why;
  const int fd = files::OpenForReading(path, why);
  if (fd < 0) return Refusal(path, "cannot be opened: " + why);
  std::vector<std::uint8_t> buffer(1 << 16);
  std::string failure;
  for (;;) {
    const long got = files::ReadSome(fd, buffer, why);
    if (got < 0) failure = Refusal(path, "cannot be read: " + why);
    if (got <= 0) break;
    song.bytes.insert(song.bytes.end(), buffer.begin(), buffer.begin() + got);
    if (song.bytes.size() > kLargestSongBytes) {
      failure = TooLarge(path, "more than " + std::to_string(kLargestSongBytes));
      break;
    }
  }
  close(fd);
  if (!failure.empty()) song.bytes.clear();
  return failure;
}

SongFile MagazineSong() {
  const auto image = assets::ModuleImage();
  return {"the magazine's song", {image.begin(), image.end()}};
}

}  // namespace glassmag::player
