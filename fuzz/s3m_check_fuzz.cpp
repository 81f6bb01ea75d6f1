// Any bytes as a song for the checker alone: a report in the one form, never
// a crash, a hang or a read past the file. Without the playback of the song
// target it runs fast enough for large inputs (our own song is a seed).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/finding.h"
#include "formats/s3m.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> module(data, data + size);  // exactly the input's length
  glassmag::formats::Report report;
  const bool playable = glassmag::formats::CheckS3m(module, "song.s3m", report);
  if (playable == report.HasErrors()) __builtin_trap();
  for (const auto& finding : report.findings()) {
    if (finding.file != "song.s3m" || finding.what.empty()) __builtin_trap();
    (void)glassmag::formats::FormatFinding(finding);
  }
  return 0;
}
