// Stereo sample-rate conversion from the card's rate (which changes
// with its active voices) to one fixed output rate, with libsoxr at its high
// quality (20-bit, flat to 91 % of the lower Nyquist frequency, no dither, one
// thread, so the same input gives the same bytes). The card's rates are taken
// at their exact fractional value. At equal rates the samples pass through
// untouched. A rate change lets out what the filter held at the
// old rate and starts a new one. 16-bit samples clip where the filter
// overshoots full scale; float ones (full scale 1.0) keep the overshoot.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

struct soxr;

namespace glassmag::host {

// libsoxr's recipes, lowest first.
enum class ResamplerQuality { kLow, kMedium, kHigh, kVeryHigh };

template <typename Sample>  // std::int16_t or float
class BasicResampler {
 public:
  using Quality = ResamplerQuality;
  static constexpr Quality kDefault = Quality::kHigh;  // what every sink uses

  explicit BasicResampler(std::uint32_t output_rate_hz, Quality quality = kDefault);
  ~BasicResampler();
  BasicResampler(const BasicResampler&) = delete;
  BasicResampler& operator=(const BasicResampler&) = delete;

  // Converts interleaved stereo at `input_rate_hz` and appends the result to `out`.
  void Process(std::span<const Sample> interleaved_stereo, std::uint32_t input_rate_hz, std::vector<Sample>& out);
  // Lets out the samples the filter still holds (at the end of a run).
  void Drain(std::vector<Sample>& out);
  std::uint32_t output_rate_hz() const { return output_rate_hz_; }

 private:
  void Close(std::vector<Sample>& out);

  soxr* state_ = nullptr;
  std::uint32_t input_rate_hz_ = 0;
  const std::uint32_t output_rate_hz_;
  const Quality quality_;
};

using Resampler = BasicResampler<std::int16_t>;
using FloatResampler = BasicResampler<float>;

}  // namespace glassmag::host
