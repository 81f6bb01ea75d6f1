// Stems rounded to 16 bits so that they add up to the mix exactly.
//
// Each channel's exact sample (after the line output's stage and the
// resampler, at the file's rate) is rounded as the mix is, half away from
// zero. Rounded one by one, n stems can add up to as much as n / 2 steps
// away from the mix. So where they do not add up, the stems whose exact
// values lay nearest to rounding the other way are rounded that way, one
// step each, until they do: every stem stays within one step of its exact
// value, and within one step of the channel rendered alone.
#pragma once

#include <cstdint>
#include <span>

namespace glassmag::player {

inline constexpr int kMostStems = 32;

// The mix's rounding: half away from zero, limited to 16 bits.
std::int16_t RoundedSample(double value);

// `rounded[k]`: stem k as it is written alone (rounded, and faded as the
// mix is); `exact[k]`: its value before, on the 16-bit scale. `may_move[k]`
// false keeps stem k as it is (a channel that has not sounded yet gets no
// step of another's). Moves `rounded` and returns false when the stems
// cannot add up to `target` that way (the mix was limited there, or passed
// 16 bits); they are then left as they were.
bool RoundToSum(std::span<const double> exact, std::span<const bool> may_move, std::int32_t target,
                std::span<std::int16_t> rounded);

}  // namespace glassmag::player
