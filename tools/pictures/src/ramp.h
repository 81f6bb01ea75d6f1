/*
 * Maps t in 0..1 to a colour by blending linearly between the two stops around it. It needs at
 * least two stops in ascending order of t.
 */
#pragma once
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "image.h"

namespace glassmag::tools::pictures {

// Piecewise-linear colour gradient through stops at t = 0..1.
struct ColourStop {
  double t;
  double r, g, b;
};

inline Rgb SampleRamp(const std::vector<ColourStop>& stops, double t) {
  t = std::clamp(t, 0.0, 1.0);
  std::size_t i = 1;
  while (i + 1 < stops.size() && stops[i].t < t) ++i;
  const ColourStop& a = stops[i - 1];
  const ColourStop& b = stops[i];
  double f = b.t > a.t ? std::clamp((t - a.t) / (b.t - a.t), 0.0, 1.0) : 0.0;
  auto mix = [f](double x, double y) { return static_cast<std::uint8_t>(std::lround(x + (y - x) * f)); };
  return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)};
}

}  // namespace glassmag::tools::pictures
