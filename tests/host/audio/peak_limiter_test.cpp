// The player's peak limiter: samples within full scale pass exactly as they
// are, peaks beyond it come out just below it, and the gain comes back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "host/audio/peak_limiter.h"

namespace glassmag::host {
namespace {

constexpr std::uint32_t kRateHz = 48'000;

// A 440 Hz tone at `loud` for `loud_s` seconds, then at `after` for `after_s`.
std::vector<float> Tone(double loud, double loud_s, double after, double after_s) {
  const auto loud_frames = static_cast<std::size_t>(loud_s * kRateHz);
  const auto frames = loud_frames + static_cast<std::size_t>(after_s * kRateHz);
  std::vector<float> s(2 * frames);
  for (std::size_t i = 0; i < frames; ++i) {
    const double amplitude = i < loud_frames ? loud : after;
    const auto v =
        static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * 440 * static_cast<double>(i) / kRateHz));
    s[2 * i] = v;
    s[2 * i + 1] = -v;
  }
  return s;
}

std::int16_t Rounded(float v) {
  return static_cast<std::int16_t>(std::lround(std::clamp(v * 32768.0F, -32768.0F, 32767.0F)));
}

std::vector<std::int16_t> Limit(const std::vector<float>& in, PeakLimiter& limiter) {
  std::vector<std::int16_t> out;
  // In uneven pieces, as the resampler hands them on.
  for (std::size_t at = 0; at < in.size();) {
    const std::size_t n = std::min<std::size_t>(in.size() - at, 2 * (1 + at % 997));
    limiter.Process(std::span<const float>(in.data() + at, n), out);
    at += n;
  }
  limiter.Flush(out);
  return out;
}

TEST(PeakLimiter, WithinFullScaleEverySamplePassesAsItIs) {
  for (const double level : {0.5, 0.999}) {
    PeakLimiter limiter(kRateHz);
    const std::vector<float> in = Tone(level, 1.0, 0, 0);
    const std::vector<std::int16_t> out = Limit(in, limiter);
    ASSERT_EQ(out.size(), in.size());
    for (std::size_t i = 0; i < in.size(); ++i) ASSERT_EQ(out[i], Rounded(in[i])) << level << " at " << i;
    EXPECT_EQ(limiter.frames_limited(), 0u);
  }
}

TEST(PeakLimiter, PeaksBeyondFullScaleComeOutJustBelowItAndTheGainComesBack) {
  for (const double peak : {1.05, 1.5, 4.0}) {
    PeakLimiter limiter(kRateHz);
    const std::vector<float> in = Tone(peak, 0.05, 0.9, 1.0);
    const std::vector<std::int16_t> out = Limit(in, limiter);
    ASSERT_EQ(out.size(), in.size());
    const auto [low, high] = std::minmax_element(out.begin(), out.end());
    EXPECT_LE(*high, 32766) << peak;
    EXPECT_GE(*low, -32766) << peak;
    EXPECT_GT(*high, 32000) << peak << ": lowered to just below full scale, not far below";
    EXPECT_NEAR(limiter.least_gain(), 1 / peak, 0.01) << peak;
    // Well after the loud part the samples are the input's again.
    const std::size_t from = in.size() - 2 * kRateHz / 2;
    for (std::size_t i = from; i < in.size(); ++i) ASSERT_EQ(out[i], Rounded(in[i])) << peak << " at " << i;
    // The gain never steps: from one frame to the next it moves by at most
    // an even share of its whole range over the look-ahead.
    const double most_per_frame = 1.0 / (kRateHz * PeakLimiter::kLookAheadUs / 1e6) + 0.001;
    double last_gain = 1;
    for (std::size_t i = 0; i < out.size(); i += 2) {
      if (std::fabs(in[i]) < 0.1F) continue;  // too quiet to tell the gain from rounding
      const double gain = out[i] / (in[i] * 32768.0);
      if (i > 0 && std::fabs(in[i - 2]) >= 0.1F) {
        ASSERT_NEAR(gain, last_gain, most_per_frame) << peak << " at " << i;
      }
      last_gain = gain;
    }
  }
}

}  // namespace
}  // namespace glassmag::host
