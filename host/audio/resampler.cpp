#include "host/audio/resampler.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "host/audio/internal/sound_libraries.h"
#include "host/audio/polyphase.h"
#include "platform/gf1.h"

namespace glassmag::host {
namespace {

constexpr int kChannels = 2;
constexpr std::size_t kDrainFrames = 4096;  // output room per call while draining

// The card's rates are 617,400 Hz / active voices, which its sink is told in
// whole Hz (38,587 for the magazine's 16 voices, really 38,587.5). Converting
// from the exact rate keeps the output in step with the emulated clock, and
// makes the ratio to the usual output rates one of small whole numbers.
struct ExactRate {
  std::uint64_t num, den;  // Hz = num / den
  double hz() const { return static_cast<double>(num) / static_cast<double>(den); }
};

ExactRate CardRate(std::uint32_t rate_hz) {
  for (int voices = platform::Gf1::kMinActiveVoices; voices <= platform::Gf1::kVoices; ++voices) {
    if (platform::Gf1::kMasterClockHz / static_cast<std::uint64_t>(voices) == rate_hz) {
      return {platform::Gf1::kMasterClockHz, static_cast<std::uint64_t>(voices)};
    }
  }
  return {rate_hz, 1};
}

unsigned long Recipe(ResamplerQuality quality) {
  switch (quality) {
    case ResamplerQuality::kLow:
      return SOXR_LQ;
    case ResamplerQuality::kMedium:
      return SOXR_MQ;
    case ResamplerQuality::kHigh:
    case ResamplerQuality::kFixedRatio:
      return SOXR_HQ;
    case ResamplerQuality::kVeryHigh:
      return SOXR_VHQ;
  }
  return SOXR_HQ;
}

// Clipped to 16 bits and rounded to the nearest, halves to even.
void RoundToInt16(std::span<const float> in, std::int16_t* out) {
  std::size_t i = 0;
#if defined(__SSE2__)
  // The same: the conversion rounds by the default mode, to the nearest and
  // halves to even, and the pack saturates what the clamp left at the edge.
  const __m128 low = _mm_set1_ps(-32768.0F);
  const __m128 high = _mm_set1_ps(32767.0F);
  for (; i + 8 <= in.size(); i += 8) {
    const __m128i a = _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(_mm_loadu_ps(&in[i]), low), high));
    const __m128i b = _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(_mm_loadu_ps(&in[i + 4]), low), high));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(a, b));
  }
#endif
  for (; i < in.size(); ++i) out[i] = static_cast<std::int16_t>(std::lrint(std::clamp(in[i], -32768.0F, 32767.0F)));
}

// libsoxr, opened when a rate first needs it (most never do).
const SoxrLibrary& Soxr() {
  std::string error;
  const SoxrLibrary* soxr = LoadSoxrLibrary(error);
  if (soxr == nullptr) throw std::runtime_error(error);
  return *soxr;
}

template <typename Sample>
constexpr soxr_datatype_t kSoxrType = std::is_same_v<Sample, float> ? SOXR_FLOAT32_I : SOXR_INT16_I;

}  // namespace

template <typename Sample>
BasicResampler<Sample>::BasicResampler(std::uint32_t output_rate_hz, Quality quality)
    : output_rate_hz_(output_rate_hz), quality_(quality) {}

template <typename Sample>
BasicResampler<Sample>::~BasicResampler() {
  if (state_ != nullptr) Soxr().soxr_delete(state_);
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
  in = in.first(frames * kChannels);
  if (input_rate_hz == output_rate_hz_) {
    out.insert(out.end(), in.begin(), in.end());
    return;
  }
  if (state_ == nullptr && polyphase_ == nullptr) Start(input_rate_hz);
  if (polyphase_ != nullptr) {
    Convert(in, /*drain=*/false, out);
    return;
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
    Soxr().soxr_process(state_, from, frames_left, &consumed, out.data() + at, room, &produced);
    out.resize(at + produced * kChannels);
    if (consumed == 0 && produced == 0) break;  // never spin
    from += consumed * kChannels;
    frames_left -= consumed;
  }
}

template <typename Sample>
void BasicResampler<Sample>::Start(std::uint32_t input_rate_hz) {
  const ExactRate rate = CardRate(input_rate_hz);
  if (quality_ == Quality::kFixedRatio) {
    if (const auto ratio = PolyphaseResampler::SmallRatio(rate.num, rate.den, output_rate_hz_)) {
      polyphase_ = std::make_unique<PolyphaseResampler>(*ratio);
      polyphase_->HoldInput(hold_frames_);
      return;
    }
  }
  soxr_io_spec_t io = Soxr().soxr_io_spec(kSoxrType<Sample>, kSoxrType<Sample>);
  io.flags |= SOXR_NO_DITHER;  // dither would differ from run to run
  const soxr_quality_spec_t quality = Soxr().soxr_quality_spec(Recipe(quality_), 0);
  const soxr_runtime_spec_t runtime = Soxr().soxr_runtime_spec(1);
  soxr_error_t error = nullptr;
  state_ = Soxr().soxr_create(rate.hz(), output_rate_hz_, kChannels, &error, &io, &quality, &runtime);
  if (state_ == nullptr) throw std::runtime_error(std::string("resampler: ") + (error ? error : "cannot start"));
}

// Through the fixed-ratio filter, which works in floats: 16-bit samples are
// converted on the way in and rounded to the nearest (clipped) on the way out.
template <typename Sample>
void BasicResampler<Sample>::Convert(std::span<const Sample> in, bool drain, std::vector<Sample>& out) {
  if constexpr (std::is_same_v<Sample, float>) {
    if (drain) {
      polyphase_->Drain(out);
    } else {
      polyphase_->Process(in, out);
    }
  } else {
    scratch_in_.assign(in.begin(), in.end());
    scratch_out_.clear();
    if (drain) {
      polyphase_->Drain(scratch_out_);
    } else {
      polyphase_->Process(scratch_in_, scratch_out_);
    }
    const std::size_t at = out.size();
    out.resize(at + scratch_out_.size());
    RoundToInt16(scratch_out_, out.data() + at);
  }
}

template <typename Sample>
void BasicResampler<Sample>::Close(std::vector<Sample>& out) {
  if (polyphase_ != nullptr) {
    Convert({}, /*drain=*/true, out);
    polyphase_.reset();
    return;
  }
  if (state_ == nullptr) return;
  for (;;) {
    const std::size_t at = out.size();
    out.resize(at + kDrainFrames * kChannels);
    std::size_t produced = 0;
    Soxr().soxr_process(state_, nullptr, 0, nullptr, out.data() + at, kDrainFrames, &produced);
    out.resize(at + produced * kChannels);
    if (produced == 0) break;
  }
  Soxr().soxr_delete(state_);
  state_ = nullptr;
}

template <typename Sample>
void BasicResampler<Sample>::Drain(std::vector<Sample>& out) {
  Close(out);
}

template class BasicResampler<std::int16_t>;
template class BasicResampler<float>;

}  // namespace glassmag::host
