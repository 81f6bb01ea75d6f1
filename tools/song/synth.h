// Sample synthesis for the song's instruments: looped single-cycle timbres and
// short one-shot drums, all 8-bit unsigned mono, deterministic for a given
// parameter set.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace glassmag::tools::song {

// Parameters of one instrument as written in the score: a generator kind and
// key=value pairs. Values are kept as text; the generator reads what it needs.
struct InstrumentRecipe {
  int number = 0;  // 1-based slot in the module
  std::string name;
  std::string kind;  // wave, fm, pluck, kick, snare, hat, noise
  std::map<std::string, std::string> params;
  std::string where;  // "file:line" for messages
};

struct Sample {
  std::vector<std::uint8_t> data;  // unsigned bytes, 0x80 = silence
  bool looped = false;
  std::uint32_t loop_begin = 0;
  std::uint32_t loop_end = 0;  // one past the last looped byte
  int default_volume = 64;     // 0..64
  int octave_shift = 0;        // module note = score note + 12 * shift
};

// Builds the sample for one instrument. Throws std::runtime_error with the
// recipe's place on a bad or missing parameter.
Sample Synthesize(const InstrumentRecipe& recipe);

}  // namespace glassmag::tools::song
