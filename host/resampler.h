// Stereo 16-bit sample-rate conversion from the card's rate (which changes
// with its active voices) to one fixed output rate, with libspeexdsp.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

struct SpeexResamplerState_;

namespace glassmag::host {

class Resampler {
 public:
  // Speex quality 0..10; 5 is its own default for desktop audio.
  static constexpr int kQuality = 5;

  explicit Resampler(std::uint32_t output_rate_hz);
  ~Resampler();
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;

  // Converts interleaved stereo at `input_rate_hz` and appends the result to `out`.
  void Process(std::span<const std::int16_t> interleaved_stereo, std::uint32_t input_rate_hz,
               std::vector<std::int16_t>& out);
  // Lets out the samples the filter still holds (at the end of a run).
  void Drain(std::vector<std::int16_t>& out);
  std::uint32_t output_rate_hz() const { return output_rate_hz_; }

 private:
  SpeexResamplerState_* state_ = nullptr;
  std::uint32_t input_rate_hz_ = 0;
  const std::uint32_t output_rate_hz_;
};

}  // namespace glassmag::host
