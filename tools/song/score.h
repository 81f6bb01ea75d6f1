// The text score: instruments, parts (tracker-style grids, one line per row),
// patterns assembled from parts, and the order list. See README.md for the
// syntax.
#pragma once

#include "formats/s3m.h"
#include "synth.h"

#include <array>
#include <map>
#include <string>
#include <vector>

namespace glassmag::tools::song {

// One event in score terms: the note is a pitch number (octave * 12 +
// semitone, as heard), not yet shifted for the instrument's sample.
struct Cell {
  int note = -1;  // -1 none, formats::kS3mNoteOff, or 0..95
  int inst = 0;   // 0 none, else 1..99
  int vol = -1;   // -1 none, else 0..64
  char cmd = 0;   // 0 none, else 'A'..'Z'
  int info = 0;
  bool Empty() const { return note < 0 && inst == 0 && vol < 0 && cmd == 0; }
};

struct Part {
  std::string name;
  std::string where;
  int columns = 0;
  std::vector<std::vector<Cell>> rows;  // [row][column]
};

struct Pattern {
  std::string name;
  std::string where;
  std::array<std::array<Cell, formats::kS3mChannels>, formats::kS3mRowsPerPattern> cells{};
  std::map<int, std::string> origin;  // row * 32 + channel -> score line that wrote it
};

struct Score {
  int speed = 6;
  int tempo = formats::kS3mStandardTempoBpm;
  int master_volume = 48;  // header master volume without the stereo bit
  int global_volume = 64;
  std::vector<char> pans;                     // 'L' or 'R' per enabled channel
  std::vector<InstrumentRecipe> instruments;  // sorted by number, no gaps
  std::map<std::string, int> instrument_numbers;
  std::map<std::string, Part> parts;
  std::vector<Pattern> patterns;
  std::vector<std::string> order;   // pattern names
  std::vector<int> section_starts;  // order positions where a section begins
};

// Reads the score from file (and the files it includes). Throws
// std::runtime_error("file:line: message") on any error.
Score ReadScore(const std::string& path);

}  // namespace glassmag::tools::song
