// The card's line output: its DAC reaches the jack through coupling
// capacitors, so no constant offset ever leaves the board. A voice that stops
// holds its last sample (a one-shot sample ends wherever its data ends), and
// without this stage those held samples would add up to a standing offset
// that pushes the mix into clipping.
//
// A one-pole high-pass per side, in fixed point so that the same mix gives
// the same samples on every machine and compiler:
//
//   y[n] = x[n] - x[n-1] + y[n-1] - y[n-1] / 2^kPoleShift
//
// The corner is output rate / (2 pi 2^kPoleShift): 3.0 Hz at 38,587 Hz (16
// voices), 3.4 Hz at 44,100 Hz (14 voices), 1.5 Hz at 19,293 Hz (32 voices),
// far below anything audible; 20 Hz passes with less than 0.1 dB loss. A
// constant input decays to exactly 0, and silence stays exactly silence.
#pragma once

#include <cstdint>
#include <span>

namespace glassmag::platform {

class Gf1LineOut {
 public:
  static constexpr int kPoleShift = 11;
  static constexpr int kFractionBits = 16;  // the state's extra precision

  // Filters interleaved stereo sums in place (before they are limited to 16 bits).
  void Process(std::span<std::int32_t> interleaved_stereo);

 private:
  struct Side {
    std::int32_t last_input = 0;
    std::int64_t state = 0;  // y scaled by 2^kFractionBits
  };
  std::int32_t Step(Side& side, std::int32_t input);

  Side sides_[2];
};

}  // namespace glassmag::platform
