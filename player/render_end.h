// How a render ends: cut where the song (or --seconds) ends, and faded so
// that it ends without a click, or with --fade like a record, over the last
// seconds. The mix and every stem take the same gains at the same frames.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace glassmag::player {

inline constexpr std::uint32_t kClickFadeMs = 20;

// A fade over the last `frames` of `total` frames, known before they are
// written (from --seconds, or from a run that only found the end).
struct FadePlan {
  std::uint64_t total = 0;
  std::uint64_t frames = 0;  // 0: no fade planned

  bool Planned() const { return frames > 0; }
  // The level falls as the square of the time left: half (-6 dB) after
  // 30 % of the fade, a quarter (-12 dB) halfway, nothing at the end.
  double Gain(std::uint64_t frame) const {
    if (!Planned() || frame + frames < total) return 1.0;
    if (frame >= total) return 0.0;
    const double left = static_cast<double>(total - frame) / static_cast<double>(frames + 1);
    return left * left;
  }
};

// A sample at a gain below 1, rounded towards zero.
inline std::int16_t AtGain(std::int16_t sample, double gain) {
  return gain >= 1.0 ? sample : static_cast<std::int16_t>(std::trunc(static_cast<double>(sample) * gain));
}

// The short fade at the very end of a render without a planned one: frame
// k of the last `fade`, linearly to nothing.
inline std::int16_t ClickFaded(std::int16_t sample, std::size_t k, std::size_t fade) {
  return static_cast<std::int16_t>(static_cast<std::int32_t>(sample) * static_cast<std::int32_t>(fade - k) /
                                   static_cast<std::int32_t>(fade + 1));
}
inline double ClickGain(std::size_t k, std::size_t fade) {
  return static_cast<double>(fade - k) / static_cast<double>(fade + 1);
}
inline std::size_t ClickFadeFrames(std::uint32_t rate_hz, std::size_t frames) {
  return std::min<std::size_t>(frames, std::size_t{rate_hz} * kClickFadeMs / 1000);
}

}  // namespace glassmag::player
