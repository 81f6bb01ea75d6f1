#include "player/song_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "assets/assets.h"
#include "files/stream.h"
#include "formats/finding.h"

namespace glassmag::player {
namespace {

std::string Refusal(const std::string& path, const std::string& what, const std::string& allowed = {}) {
  return formats::FormatFinding({path, {}, formats::Severity::kError, what, allowed});
}

// A file past the largest song of samples within 64 KiB, read as far as
// that: it plays whole from there if every sample's played part lies there.
std::string TakeHead(SongFile& song, const std::string& whole) {
  formats::Report quiet;  // its findings come when the song is checked
  const std::optional<formats::S3mSong> read = formats::ReadS3m(song.bytes, song.name, quiet);
  const std::string read_as_far = whole + " bytes, read as far as byte " + std::to_string(kLargestSongBytes);
  if (!read) {
    for (const formats::Finding& f : quiet.findings()) {
      if (f.severity != formats::Severity::kError) continue;
      return formats::FormatFinding({song.name, f.place, f.severity, read_as_far + ": " + f.what, f.allowed});
    }
  }
  const std::vector<std::size_t> past =
      read ? formats::S3mSamplesPlayedPast(*read, kLargestSongBytes) : std::vector<std::size_t>{};
  if (!past.empty()) {
    return Refusal(song.name,
                   read_as_far + ": the sample" + (past.size() == 1 ? "" : "s") + " of " +
                       formats::S3mInstrumentsNamed(past) + (past.size() == 1 ? " plays" : " play") +
                       " from past there",
                   "a song takes at most " + std::to_string(kLargestSongBytes) +
                       " bytes, the largest with samples within 64 KiB; a larger one only where what lies past "
                       "that is the rest of samples longer than the 65023 bytes the driver plays of each");
  }
  song.unread = "the player read its first " + std::to_string(kLargestSongBytes) + " bytes of " + whole +
                ", which hold all the driver plays of it (at most 65023 bytes of each sample)";
  return {};
}

}  // namespace

std::string ReadSongFile(const std::string& path, SongFile& song) {
  song.name = path;
  song.bytes.clear();
  song.unread.clear();
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (std::filesystem::is_directory(status)) return Refusal(path, "a folder, not a song", "give the S3M file itself");
  // A plain file's size is known before reading; a pipe's only by reading
  // it, at most one chunk past the limit.
  std::string whole;
  if (std::filesystem::is_regular_file(status)) {
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (!error && size > kLargestSongBytes) whole = std::to_string(size);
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
      song.bytes.resize(kLargestSongBytes);
      if (whole.empty()) whole = "more than " + std::to_string(kLargestSongBytes);
      break;
    }
  }
  close(fd);
  if (failure.empty() && !whole.empty() && song.bytes.size() == kLargestSongBytes) failure = TakeHead(song, whole);
  if (!failure.empty()) song.bytes.clear();
  return failure;
}

SongFile MagazineSong() {
  const auto image = assets::ModuleImage();
  return {"the magazine's song", {image.begin(), image.end()}};
}

}  // namespace glassmag::player
