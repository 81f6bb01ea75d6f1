/*
 * RoundedSample is the one rounding that the stems and the mix both go through. RoundToSum then
 * picks the stems that may move, one step at a time, and changes nothing until enough have been
 * found.
 */
#include "player/stem_rounding.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace glassmag::player {

std::int16_t RoundedSample(double value) {
  // Half away from zero: 2.5 gives 3, -2.5 gives -3, and 40000.0 is held at 32767.
  const double rounded = std::trunc(value + std::copysign(0.5, value));
  return static_cast<std::int16_t>(std::clamp(rounded, -32768.0, 32767.0));
}

bool RoundToSum(std::span<const double> exact, std::span<const bool> may_move, std::int32_t target,
                std::span<std::int16_t> out) {
  const std::size_t n = std::min({exact.size(), may_move.size(), out.size(), std::size_t{kMostStems}});
  std::int32_t sum = 0;
  for (std::size_t k = 0; k < n; ++k) sum += out[k];
  std::int32_t left = target - sum;
  if (left == 0) return true;
  // More than a step a stem: not their rounding's doing.
  if (static_cast<std::size_t>(std::abs(left)) > n) return false;
  const int step = left > 0 ? 1 : -1;
  const std::int16_t bound = step > 0 ? 32767 : -32768;
  bool moved[kMostStems] = {};
  while (left != 0) {
    std::size_t best = n;
    double best_lean = 0;
    for (std::size_t k = 0; k < n; ++k) {
      if (!may_move[k] || moved[k] || out[k] == bound) continue;
      // How far the exact value leans towards the step: up to half a step.
      const double lean = (exact[k] - out[k]) * step;
      // Ties go to the louder stem, and with equal values to the earlier: exact 0.5 and 0.5, both
      // rounded to 1, with target 1, turn stem 0 to 0.
      if (best == n || lean > best_lean || (lean == best_lean && std::fabs(exact[k]) > std::fabs(exact[best]))) {
        best = k;
        best_lean = lean;
      }
    }
    if (best == n) break;
    moved[best] = true;
    left -= step;
  }
  if (left != 0) return false;
  // Steps are applied only here, so a false return leaves out as it was.
  for (std::size_t k = 0; k < n; ++k) {
    if (moved[k]) out[k] = static_cast<std::int16_t>(out[k] + step);
  }
  return true;
}

}  // namespace glassmag::player
