// Stereo sample-rate conversion from the card's rate (which changes
// with its active voices) to one fixed output rate. The card's rates are
// taken at their exact fractional value, 617,400 Hz / voices, which makes the
// ratio to the usual output rates one of small whole numbers (16 voices to
// 44,100 Hz is 8 / 7): those go through our own fixed-ratio filter
// (host/polyphase.h), any other through libsoxr at its high quality (20-bit,
// flat to 91 % of the lower Nyquist frequency, no dither, one thread). Either
// way the same input gives the same bytes. At equal rates the samples pass
// through untouched. A rate change lets out what the filter held at the old
// rate and starts a new one. 16-bit samples clip where the filter overshoots
// full scale; float ones (full scale 1.0) keep the overshoot.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct soxr;

namespace glassmag::host {

class PolyphaseResampler;

// libsoxr's recipes, lowest first; then our fixed-ratio filter where the
// ratio allows it, libsoxr's high recipe where not.
enum class ResamplerQuality { kLow, kMedium, kHigh, kVeryHigh, kFixedRatio };

template <typename Sample>  // std::int16_t or float
class BasicResampler {
 public:
  using Quality = ResamplerQuality;
  static constexpr Quality kDefault = Quality::kFixedRatio;  // what every sink uses

  explicit BasicResampler(std::uint32_t output_rate_hz, Quality quality = kDefault);
  ~BasicResampler();
  BasicResampler(const BasicResampler&) = delete;
  BasicResampler& operator=(const BasicResampler&) = delete;

  // Converts interleaved stereo at `input_rate_hz` and appends the result to `out`.
  void Process(std::span<const Sample> interleaved_stereo, std::uint32_t input_rate_hz, std::vector<Sample>& out);
  // Lets out the samples the filter still holds (at the end of a run).
  void Drain(std::vector<Sample>& out);
  // For a file, where no one waits for the sound: the fixed-ratio filter
  // converts in pieces of at least `frames` input frames (PolyphaseResampler::HoldInput).
  void HoldInput(std::uint32_t frames) { hold_frames_ = frames; }
  std::uint32_t output_rate_hz() const { return output_rate_hz_; }

 private:
  void Close(std::vector<Sample>& out);
  void Start(std::uint32_t input_rate_hz);
  // Through the fixed-ratio filter: `in`, or with `drain` what it still holds.
  void Convert(std::span<const Sample> in, bool drain, std::vector<Sample>& out);

  soxr* state_ = nullptr;
  std::unique_ptr<PolyphaseResampler> polyphase_;
  std::vector<float> scratch_in_, scratch_out_;  // 16-bit samples on their way through the filter
  std::uint32_t input_rate_hz_ = 0;
  std::uint32_t hold_frames_ = 0;
  const std::uint32_t output_rate_hz_;
  const Quality quality_;
};

using Resampler = BasicResampler<std::int16_t>;
using FloatResampler = BasicResampler<float>;

}  // namespace glassmag::host
