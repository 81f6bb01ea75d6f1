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

}  // namespace glassmag::player
