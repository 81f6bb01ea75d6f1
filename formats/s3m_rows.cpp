// Packed rows, and the check that every pattern the song reaches ends.
#include "formats/internal/s3m_bytes.h"
#include "formats/s3m.h"

namespace glassmag::formats {

// Reads one packed row starting at `offset` into `events` and returns the offset just past it, or
// nullopt when the row, or one event's own bytes, would run past the end of `module`. Each event
// starts with a byte whose kS3mRowChannelMask bits give the channel and whose flag bits say which
// of note and instrument, volume, and command and info follow; a 0 byte ends the row.
std::optional<std::uint32_t> ReadS3mRow(std::span<const std::uint8_t> module, std::uint32_t offset,
                                        std::vector<S3mEvent>& events, int max_events) {
  const S3mBytes bytes(module);
  events.clear();
  std::uint64_t at = offset;
  for (int n = 0; n < max_events; ++n) {
    if (at >= module.size()) return std::nullopt;
    const std::uint8_t what = bytes.Byte(at++);
    if (what == 0) return static_cast<std::uint32_t>(at);
    S3mEvent e;
    e.channel = what & kS3mRowChannelMask;
    std::uint64_t parts = 0;
    if (what & kS3mRowHasNote) parts += 2;
    if (what & kS3mRowHasVolume) parts += 1;
    if (what & kS3mRowHasCommand) parts += 2;
    // All of this event's bytes are checked against the size before any is read, so the reads
    // below stay inside the module.
    if (at + parts > module.size()) return std::nullopt;
    if (what & kS3mRowHasNote) {
      e.has_note = true;
      e.note = bytes.Byte(at++);
      e.instrument = bytes.Byte(at++);
    }
    if (what & kS3mRowHasVolume) {
      e.has_volume = true;
      e.volume = bytes.Byte(at++);
    }
    if (what & kS3mRowHasCommand) {
      e.has_command = true;
      e.command = bytes.Byte(at++);
      e.info = bytes.Byte(at++);
    }
    events.push_back(e);
  }
  // The driver ends a row after this many events without reading on: a 0
  // byte after them is the next row, an empty one.
  return static_cast<std::uint32_t>(at);
}

// Reads the header with ReadS3m, then walks each pattern the order list names, once each, through
// all kS3mRowsPerPattern rows; entries at or past pattern_count are skipped. Each pattern with a
// row that never ends gets one error, and the result is false if any did.
bool CheckS3m(std::span<const std::uint8_t> module, std::string_view file_name, Report& report, S3mCheckFor check_for) {
  const std::optional<S3mSong> song = ReadS3m(module, file_name, report, check_for);
  if (!song) return false;
  std::vector<bool> checked(song->pattern_count, false);
  std::vector<S3mEvent> events;
  bool ok = true;
  for (const std::uint8_t entry : song->orders) {
    if (entry >= song->pattern_count || checked[entry]) continue;
    checked[entry] = true;
    const std::uint32_t start = song->pattern_offsets[entry];
    if (start == 0) continue;  // the format's empty pattern
    std::uint32_t at = start + kS3mFirstRowAt;
    for (int row = 0; row < kS3mRowsPerPattern; ++row) {
      const std::optional<std::uint32_t> next = ReadS3mRow(module, at, events);
      if (!next) {
        report.Error(std::string(file_name), "pattern " + std::to_string(entry) + ", row " + std::to_string(row),
                     "the row never ends: no 0 byte before the end of the file", "every row ends with a 0 byte");
        ok = false;
        break;
      }
      at = *next;
    }
  }
  return ok;
}

}  // namespace glassmag::formats
