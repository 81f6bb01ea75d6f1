// Where a song ends, as other players find it: when it jumps back to an
// order-list entry it has already played, or runs past its last entry.
#pragma once

#include <cstdint>
#include <vector>

#include "formats/s3m.h"
#include "sound/driver_state.h"

namespace glassmag::player {

class EndDetector {
 public:
  // Playing starts (again) at `entry`: nothing before it counts as played.
  void Restart(std::uint16_t entry);
  // The driver moved on to `entry`; `jumped` when a B or C effect made it
  // (a jump may go back without ending the song, to an entry not yet played).
  // True when this move ends the song; playing on counts from `entry` again.
  bool Enter(std::uint16_t entry, bool jumped);

 private:
  std::vector<bool> played_;
  std::uint16_t current_ = 0;
};

// The most rows one pass of a song can read before it must come back to an
// entry it has played: each of the list's entries once, 64 rows each, and
// the entry it comes back to. A pass that reads more means the end was
// missed; the player stops there instead of playing on for ever.
constexpr std::uint64_t MaxRowsPerPass(std::uint16_t order_count) {
  return (std::uint64_t{order_count} + 1) * formats::kS3mRowsPerPattern;
}

// The entry the driver plays: it keeps the index of the one after it.
inline std::uint16_t EntryOf(const sound::DriverState& s) {
  return static_cast<std::uint16_t>(s.order_position == 0 ? 0 : s.order_position - 1);
}

// The detector fed from the driver's own state, row step by row step.
class SongEnds {
 public:
  explicit SongEnds(std::uint16_t order_count) : max_rows_(MaxRowsPerPass(order_count)) {}
  // Playing starts (again) where the driver is now.
  void Restart(const sound::DriverState& s);
  // Called after each row step. True when the step moved on to an entry
  // that begins the song again: the pass ended with the row just read.
  bool AfterRowStep(const sound::DriverState& s);
  // The pass has read more rows than any pass can.
  bool Overrun() const { return rows_in_pass_ > max_rows_; }
  // The rows of the pass that ended last.
  std::uint64_t last_pass_rows() const { return last_pass_rows_; }

 private:
  EndDetector detector_;
  std::uint64_t max_rows_;
  std::uint64_t rows_in_pass_ = 0;
  std::uint64_t last_pass_rows_ = 0;
};

}  // namespace glassmag::player
