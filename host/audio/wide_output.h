// The card's wide sums (before its 16-bit limit) on their way to 16-bit
// samples at one rate: as floats through the resampler, so that neither the
// card's saturation nor the filter's overshoot clips, then the peak limiter.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "host/audio/peak_limiter.h"
#include "host/audio/resampler.h"

namespace glassmag::host {

class WideOutput {
 public:
  // `hold_frames`: for a file, converted in pieces of at least this many of
  // the card's frames (BasicResampler::HoldInput); 0 for a listener.
  explicit WideOutput(std::uint32_t rate_hz, std::uint32_t hold_frames = 0) : resampler_(rate_hz), limiter_(rate_hz) {
    resampler_.HoldInput(hold_frames);
  }

  // Interleaved stereo at the card's rate in, 16-bit samples at ours appended to `out`.
  void Process(std::span<const std::int32_t> wide, std::uint32_t card_rate_hz, std::vector<std::int16_t>& out);
  // What the resampler and the limiter still hold (at the end of the sound).
  void Drain(std::vector<std::int16_t>& out);
  const PeakLimiter& limiter() const { return limiter_; }

 private:
  host::FloatResampler resampler_;
  PeakLimiter limiter_;
  std::vector<float> card_;
  std::vector<float> converted_;
};

}  // namespace glassmag::host
