// Turns the assembled score and the synthesized samples into the bytes of a
// Scream Tracker 3 module laid out the way the magazine's driver reads it.
#pragma once

#include "score.h"
#include "synth.h"

#include <cstdint>
#include <vector>

namespace glassmag::tools::song {

struct ModuleStats {
  std::size_t file_bytes = 0;
  std::size_t sample_bytes = 0;
  std::size_t pattern_bytes = 0;
  int patterns = 0;
  int orders = 0;
  int instruments = 0;
};

// Checks every event against the instruments and the effect rules, packs the
// patterns and writes the file image. Throws std::runtime_error with the
// score place of the first problem.
std::vector<std::uint8_t> BuildModule(const Score& score, const std::vector<Sample>& samples, ModuleStats& stats);

}  // namespace glassmag::tools::song
