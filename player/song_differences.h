// Where our driver and card play an S3M song differently from the tracker it
// was written in: a report for song makers. Each kind of difference is one
// warning at its first place, with a count of the other places; things that
// do not change the sound (how long the samples take to load) are notes.
// The pitches and tick rates come from the driver's own tables and
// arithmetic (sound/), so that what this report says is what the driver does.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/finding.h"
#include "formats/s3m.h"

namespace glassmag::player {

using formats::Report;
using formats::S3mEvent;
using formats::S3mSong;

// Ticks a second the driver's timer runs at for a tempo (tempo × 2 / 5,
// rounded down; below 19 the timer runs at its slowest), as a real number.
double TicksPerSecond(int tempo);

// One pass of a song as the driver plays it from its first entry, ended
// where the player ends it: when the driver comes back to an entry it has
// played (by a jump, or past the end of the list, round to the start).
struct S3mPass {
  std::uint64_t rows = 0;          // rows read in the pass
  std::uint16_t repeat_entry = 0;  // the entry it begins again at
  std::vector<bool> played;        // by order entry
  bool closed_by_jump = false;     // a B or C on the pass's last row
  std::string jump_place;          // "pattern P, row R, channel C" of that effect
  S3mEvent jump;
  // Every entry from the first visit of repeat_entry on gave only its first
  // row: the driver repeats just those rows for ever.
  bool first_rows_only = false;
  std::uint64_t loop_rows = 0;  // rows from that visit to the end
};

// `song` as CheckS3m passed it.
S3mPass TraceS3mPass(const S3mSong& song, std::span<const std::uint8_t> module);

// `song` as ReadS3m gave it for these bytes.
void ReportS3mDifferences(const S3mSong& song, std::span<const std::uint8_t> module, std::string_view file_name,
                          Report& report);

}  // namespace glassmag::player
