// Where a song ends, as other players find it: when it jumps back to an
// order-list entry it has already played, or runs past its last entry.
#pragma once

#include <cstdint>
#include <vector>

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

}  // namespace glassmag::player
