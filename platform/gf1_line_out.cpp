#include "platform/gf1_line_out.h"

namespace platform {

std::int32_t Gf1LineOut::Step(Side& side, std::int32_t input) {
  const std::int64_t difference = static_cast<std::int64_t>(input) - side.last_input;
  side.last_input = input;
  // Arithmetic shifts round towards minus infinity: under a constant input
  // the state settles between 0 and 2^kPoleShift - 1, far below half an
  // output unit, so the output settles at exactly 0. The input's step is
  // added before the decay is taken off, so that only the shift and one
  // subtraction stand between one sample's state and the next.
  const std::int64_t stepped = side.state + difference * (std::int64_t{1} << kFractionBits);
  side.state = stepped - (side.state >> kPoleShift);
  const std::int64_t half = std::int64_t{1} << (kFractionBits - 1);
  return static_cast<std::int32_t>((side.state + half) >> kFractionBits);
}

void Gf1LineOut::Process(std::span<std::int32_t> interleaved_stereo) {
  // On copies: the samples are written in place, and the compiler would
  // otherwise have to assume each write may change a side's last input.
  Side left = sides_[0];
  Side right = sides_[1];
  for (std::size_t i = 0; i + 1 < interleaved_stereo.size(); i += 2) {
    interleaved_stereo[i] = Step(left, interleaved_stereo[i]);
    interleaved_stereo[i + 1] = Step(right, interleaved_stereo[i + 1]);
  }
  sides_[0] = left;
  sides_[1] = right;
}

}  // namespace platform
