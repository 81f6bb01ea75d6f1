// Stereo 16-bit sample-rate conversion from the card's rate (which changes
// with its active voices) to one fixed output rate, with libsoxr at its high
// quality (20-bit, flat to 91 % of the lower Nyquist frequency, no dither, one
// thread, so the same input gives the same bytes). The card's rates are taken
// at their exact fractional value. At equal rates the samples pass through
// untouched. A rate change lets out what the filter held at the
// old rate and starts a new one.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

struct soxr;

namespace glassmag::host {

class Resampler {
 public:
  // libsoxr's recipes, lowest first; kDefault is what every sink uses.
  enum class Quality { kLow, kMedium, kHigh, kVeryHigh };
  static constexpr Quality kDefault = Quality::kHigh;

  explicit Resampler(std::uint32_t output_rate_hz, Quality quality = kDefault);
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
  void Close(std::vector<std::int16_t>& out);

  soxr* state_ = nullptr;
  std::uint32_t input_rate_hz_ = 0;
  const std::uint32_t output_rate_hz_;
  const Quality quality_;
};

}  // namespace glassmag::host
