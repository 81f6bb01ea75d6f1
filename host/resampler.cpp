#include "host/resampler.h"

#include <soxr.h>

#include <stdexcept>
#include <string>
#include <type_traits>

#include "platform/gf1.h"

namespace glassmag::host {
namespace {

constexpr int kChannels = 2;
constexpr std::size_t kDrainFrames = 4096;  // output room per call while draining

// The card's rates are 617,400 Hz / active voices, which its sink is told in
// whole Hz (38,587 for the magazine's 16 voices, really 38,587.5). Converting
// from the exact rate keeps the output in step with the emulated clock, and
// makes 16 voices to 44,100 Hz the ratio 8 / 7, which libsoxr does with a
// fixed set of filter phases instead of interpolating between them (about
// 15 % cheaper).
double ExactRate(std::uint32_t rate_hz) {
  for (int voices = platform::Gf1::kMinActiveVoices; voices <= platform::Gf1::kVoices; ++voices) {
    if (platform::Gf1::kMasterClock_hz / static_cast<std::uint64_t>(voices) == rate_hz) {
      return static_cast<double>(platform::Gf1::kMasterClock_hz) / voices;
    }
  }
  return rate_hz;
}

unsigned long Recipe(ResamplerQuality quality) {
  switch (quality) {
    case ResamplerQuality::kLow: return SOXR_LQ;
    case ResamplerQuality::kMedium: return SOXR_MQ;
    case ResamplerQuality::kHigh: return SOXR_HQ;
    case ResamplerQuality::kVeryHigh: return SOXR_VHQ;
  }
  return SOXR_HQ;
}

template <typename Sample>
constexpr soxr_datatype_t kSoxrType = std::is_same_v<Sample, float> ? SOXR_FLOAT32_I : SOXR_INT16_I;

}  // namespace

template <typename Sample>
BasicResampler<Sample>::BasicResampler(std::uint32_t output_rate_hz, Quality quality)
    : output_rate_hz_(output_rate_hz), quality_(quality) {}

template <typename Sample>
BasicResampler<Sample>::~BasicResampler() {
  if (state_ != nullptr) soxr_delete(state_);
}

template <typename Sample>
void BasicResampler<Sample>::Process(std::span<const Sample> in, std::uint32_t input_rate_hz,
                                     std::vector<Sample>& out) {
  if (input_rate_hz == 0 || in.size() < kChannels) return;
  if (input_rate_hz != input_rate_hz_) {
    Close(out);
    input_rate_hz_ = input_rate_hz;
  }
  const std::size_t frames = in.size() / kChannels;
  if (input_rate_hz == output_rate_hz_) {
    out.insert(out.end(), in.begin(), in.begin() + static_cast<std::ptrdiff_t>(frames * kChannels));
    return;
  }
  if (state_ == nullptr) {
    soxr_io_spec_t io = soxr_io_spec(kSoxrType<Sample>, kSoxrType<Sample>);
    io.flags |= SOXR_NO_DITHER;  // dither would differ from run to run
    const soxr_quality_spec_t quality = soxr_quality_spec(Recipe(quality_), 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    state_ = soxr_create(ExactRate(input_rate_hz), output_rate_hz_, kChannels, &error, &io, &quality, &runtime);
    if (state_ == nullptr) throw std::runtime_error(std::string("resampler: ") + (error ? error : "cannot start"));
  }
  const Sample* from = in.data();
  std::size_t frames_left = frames;
  while (frames_left > 0) {
    // Room for the whole conversion and a little: the ratio is known.
    const std::size_t room = frames_left * output_rate_hz_ / input_rate_hz + 64;
    const std::size_t at = out.size();
    out.resize(at + room * kChannels);
    std::size_t consumed = 0;
    std::size_t produced = 0;
    soxr_process(state_, from, frames_left, &consumed, out.data() + at, room, &produced);
    out.resize(at + produced * kChannels);
    if (consumed == 0 && produced == 0) break;  // never spin
    from += consumed * kChannels;
    frames_left -= consumed;
  }
}

template <typename Sample>
void BasicResampler<Sample>::Close(std::vector<Sample>& out) {
  if (state_ == nullptr) return;
  for (;;) {
    const std::size_t at = out.size();
    out.resize(at + kDrainFrames * kChannels);
    std::size_t produced = 0;
    soxr_process(state_, nullptr, 0, nullptr, out.data() + at, kDrainFrames, &produced);
    out.resize(at + produced * kChannels);
    if (produced == 0) break;
  }
  soxr_delete(state_);
  state_ = nullptr;
}

template <typename Sample>
void BasicResampler<Sample>::Drain(std::vector<Sample>& out) {
  Close(out);
}

template class BasicResampler<std::int16_t>;
template class BasicResampler<float>;

}  // namespace glassmag::host
