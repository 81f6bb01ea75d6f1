// Any bytes as a song for the checker and --check's differences: a report in
// the one form, never a crash, a hang or a read past the file. Without the
// playback of the song target it runs fast enough for large inputs (our own
// song is a seed).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/finding.h"
#include "formats/s3m.h"
#include "player/song_differences.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> module(data, data + size);  // exactly the input's length
  glassmag::formats::Report report;
  const bool playable = glassmag::formats::CheckS3m(module, "song.s3m", report);
  if (playable == report.HasErrors()) __builtin_trap();
  if (playable) {
    glassmag::formats::Report quiet;
    const auto song = glassmag::formats::ReadS3m(module, "song.s3m", quiet);
    if (!song) __builtin_trap();
    glassmag::player::ReportS3mDifferences(*song, module, "song.s3m", report);
    // What the player asks of a song read only in part: here, its first half.
    for (const std::size_t i : glassmag::formats::S3mSamplesPlayedPast(*song, size / 2)) {
      if (i >= song->instruments.size()) __builtin_trap();
    }
  }
  for (const auto& finding : report.findings()) {
    if (finding.file != "song.s3m" || finding.what.empty()) __builtin_trap();
    (void)glassmag::formats::FormatFinding(finding);
  }
  return 0;
}
