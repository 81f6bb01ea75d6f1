#include "player/end_detector.h"

namespace glassmag::player {

void EndDetector::Restart(std::uint16_t entry) {
  played_.assign(std::size_t{entry} + 1, false);
  played_[entry] = true;
  current_ = entry;
}

bool EndDetector::Enter(std::uint16_t entry, bool jumped) {
  const bool wrapped = !jumped && entry <= current_;  // past the last entry, back to the start
  const bool repeated = entry < played_.size() && played_[entry];
  if (wrapped || repeated) {
    Restart(entry);
    return true;
  }
  if (entry >= played_.size()) played_.resize(std::size_t{entry} + 1, false);
  played_[entry] = true;
  current_ = entry;
  return false;
}

void SongEnds::Restart(const sound::DriverState& s) {
  detector_.Restart(EntryOf(s));
  rows_in_pass_ = 0;
}

bool SongEnds::AfterRowStep(const sound::DriverState& s) {
  ++rows_in_pass_;
  // Row 0 next: the step moved on to an entry (the end of a pattern, or a
  // B or C jump, which leaves its flag up until the next step).
  if (s.row_number != 0) return false;
  if (!detector_.Enter(EntryOf(s), s.Flag(sound::flags::kBreakPending))) return false;
  last_pass_rows_ = rows_in_pass_;
  rows_in_pass_ = 0;
  return true;
}

}  // namespace glassmag::player
