// Where our driver and card play an S3M song differently from the tracker it
// was written in: a report for song makers. Each kind of difference is one
// warning at its first place, with a count of the other places; things that
// do not change the sound (how long the samples take to load) are notes.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "formats/finding.h"
#include "formats/s3m.h"

namespace glassmag::formats {

// Ticks a second the driver's timer runs at for a tempo (tempo × 2 / 5,
// rounded down; below 19 the timer runs at its slowest), as a real number.
double S3mTicksPerSecond(int tempo);

// The driver's period for a note and C2SPD; 0xFFFF when the note lies below
// what it can play. Periods below 6 leave the card at its last pitch.
std::uint16_t S3mNotePeriod(std::uint8_t note, std::uint32_t c2spd);

// `song` as ReadS3m gave it for these bytes.
void ReportS3mDifferences(const S3mSong& song, std::span<const std::uint8_t> module, std::string_view file_name,
                          Report& report);

}  // namespace glassmag::formats
