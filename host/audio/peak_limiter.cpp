#include "host/audio/peak_limiter.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace glassmag::host {
namespace {

// `count` samples times their gains (all 1 without `gains`) to 16 bits,
// eight at a time where the host has SSE2 (the same operations, so the same
// results; a product with 1 is the sample itself).
template <bool kGains>
void ConvertAll(const float* samples, const float* gains, std::size_t count, std::int16_t* out) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128 scale = _mm_set1_ps(32768.0F);
  const __m128 half = _mm_set1_ps(0.5F);
  const __m128 sign = _mm_set1_ps(-0.0F);
  const __m128 low = _mm_set1_ps(-32768.0F);
  const __m128 high = _mm_set1_ps(32767.0F);
  auto four = [&](std::size_t at) {
    __m128 sample = _mm_loadu_ps(samples + at);
    if constexpr (kGains) sample = _mm_mul_ps(sample, _mm_loadu_ps(gains + at));
    const __m128 scaled = _mm_mul_ps(sample, scale);
    const __m128 rounded = _mm_add_ps(scaled, _mm_or_ps(half, _mm_and_ps(scaled, sign)));
    return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(rounded, low), high));
  };
  for (; i + 8 <= count; i += 8) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(four(i), four(i + 4)));
  }
#endif
  for (; i < count; ++i) out[i] = FloatToInt16(kGains ? samples[i] * gains[i] : samples[i]);
}

void Convert(const float* samples, const float* gains, std::size_t count, std::int16_t* out) {
  if (gains != nullptr) {
    ConvertAll<true>(samples, gains, count, out);
  } else {
    ConvertAll<false>(samples, nullptr, count, out);
  }
}

// How many of `frames` stereo frames from `in` on lie within the ceiling,
// up to the first that does not; four frames at a time where the host has
// SSE2.
std::size_t WithinCeiling(const float* in, std::size_t frames) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  const __m128 ceiling = _mm_set1_ps(PeakLimiter::kCeiling);
  for (; i + 4 <= frames; i += 4) {
    const __m128 a = _mm_and_ps(_mm_loadu_ps(in + 2 * i), magnitude);
    const __m128 b = _mm_and_ps(_mm_loadu_ps(in + 2 * i + 4), magnitude);
    // Not "above the ceiling" rather than "at most": a NaN stops the run too.
    if (_mm_movemask_ps(_mm_or_ps(_mm_cmpnle_ps(a, ceiling), _mm_cmpnle_ps(b, ceiling))) != 0) break;
  }
#endif
  while (i < frames && !(std::max(std::fabs(in[2 * i]), std::fabs(in[2 * i + 1])) > PeakLimiter::kCeiling)) ++i;
  return i;
}

// Replaces the ring's value at `slot`, keeping count of the values below 1.
void Put(std::vector<float>& ring, std::size_t& below_one, std::size_t slot, float value) {
  if (ring[slot] < 1) --below_one;
  if (value < 1) ++below_one;
  ring[slot] = value;
}

// A released gain this close to 1 is 1 (0.0009 dB): the release ends
// instead of creeping on for as long as floats can tell it from 1.
constexpr float kGainNearOne = 0.9999F;

}  // namespace

// No call into the maths library for each sample.
std::int16_t FloatToInt16(float sample) {
  const float scaled = sample * 32768.0F;
  // copysign instead of a test of the sign: no branch to mispredict (-0 and
  // +0 both round to 0 either way). Limited before the conversion, which is
  // the same as after it for every value the conversion can hold.
  const float rounded = scaled + std::copysign(0.5F, scaled);
  return static_cast<std::int16_t>(static_cast<std::int32_t>(std::min(std::max(rounded, -32768.0F), 32767.0F)));
}

PeakLimiter::PeakLimiter(std::uint32_t rate_hz)
    : look_ahead_(std::max<std::size_t>(1, std::size_t{rate_hz} * kLookAheadUs / 1'000'000)),
      release_(static_cast<float>(std::exp(-1000.0 / (static_cast<double>(rate_hz) * kReleaseMs)))),
      needed_(look_ahead_, 1.0F),
      released_(look_ahead_, 1.0F),
      released_sum_(static_cast<double>(look_ahead_)) {}

float PeakLimiter::Step(float left, float right) {
  const std::size_t slot = slot_;
  slot_ = slot + 1 == look_ahead_ ? 0 : slot + 1;
  const float peak = std::max(std::fabs(left), std::fabs(right));
  if (peak > kCeiling || needing_ != 0 || releasing_ != 0) {
    Put(needed_, needing_, slot, peak > kCeiling ? kCeiling / peak : 1.0F);
    // Held: the least gain any frame within reach needs; released: it may
    // rise towards 1 only slowly, fall at once.
    const float held = needing_ == 0 ? 1.0F : *std::min_element(needed_.begin(), needed_.end());
    gain_ = std::min(held, 1.0F - (1.0F - gain_) * release_);
    if (gain_ > kGainNearOne) gain_ = 1.0F;
    released_sum_ += static_cast<double>(gain_) - static_cast<double>(released_[slot]);
    Put(released_, releasing_, slot, gain_);
    if (releasing_ == 0) released_sum_ = static_cast<double>(look_ahead_);  // exactly, whatever came before
  }
  if (releasing_ == 0) return 1.0F;
  return std::min(1.0F, static_cast<float>(released_sum_ / static_cast<double>(look_ahead_)));
}

void PeakLimiter::Decide(std::size_t frames, float gain) {
  // The first look_ahead_ - 1 frames ever taken decide no output frame.
  const std::uint64_t silent = look_ahead_ - 1;
  std::size_t deciding = frames;
  if (frames_taken_ < silent)
    deciding -= static_cast<std::size_t>(std::min<std::uint64_t>(frames, silent - frames_taken_));
  frames_taken_ += frames;
  if (deciding == 0) return;
  if (gain < 1.0F) {
    frames_limited_ += deciding;
    least_gain_ = std::min(least_gain_, gain);
  }
  // The gains are kept only from the first one below 1: until then all are 1.
  if (gain < 1.0F || !gains_.empty()) {
    gains_.resize(decided_, 1.0F);
    gains_.resize(decided_ + 2 * deciding, gain);
  }
  decided_ += 2 * deciding;
}

void PeakLimiter::Take(const float* in, std::size_t frames) {
  std::size_t i = 0;
  while (i < frames) {
    if (needing_ == 0 && releasing_ == 0) {
      // Nothing within reach is limited: the frames up to the next one past
      // the ceiling pass at gain 1, and the rings are all 1 already.
      const std::size_t run = WithinCeiling(in + 2 * i, frames - i);
      if (run > 0) {
        Decide(run, 1.0F);
        slot_ = (slot_ + run) % look_ahead_;
        i += run;
        continue;
      }
    }
    Decide(1, Step(in[2 * i], in[2 * i + 1]));
    ++i;
  }
}

void PeakLimiter::Emit(std::vector<std::int16_t>& out) {
  const std::size_t samples = decided_;
  const std::size_t at = out.size();
  out.resize(at + samples);
  Convert(pending_.data(), gains_.empty() ? nullptr : gains_.data(), samples, out.data() + at);
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(samples));
  gains_.clear();
  decided_ = 0;
}

// The new samples are taken and converted where they are: only what is not
// decided yet (the look-ahead's last frames) is kept, which spares a copy of
// the whole sound.
void PeakLimiter::Process(std::span<const float> samples, std::vector<std::int16_t>& out) {
  const std::size_t count = samples.size() / 2 * 2;
  const std::size_t held = pending_.size();
  Take(samples.data(), count / 2);
  const std::size_t at = out.size();
  out.resize(at + decided_);
  const float* gains = gains_.empty() ? nullptr : gains_.data();
  const std::size_t from_held = std::min(decided_, held);
  Convert(pending_.data(), gains, from_held, out.data() + at);
  Convert(samples.data(), gains == nullptr ? nullptr : gains + from_held, decided_ - from_held,
          out.data() + at + from_held);
  const auto kept_from = static_cast<std::ptrdiff_t>(decided_ - from_held);
  if (decided_ >= held) {
    pending_.assign(samples.begin() + kept_from, samples.begin() + static_cast<std::ptrdiff_t>(count));
  } else {
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(decided_));
    pending_.insert(pending_.end(), samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(count));
  }
  gains_.clear();
  decided_ = 0;
}

void PeakLimiter::Flush(std::vector<std::int16_t>& out) {
  // Silence after the end carries the last frames' gains through.
  const std::size_t first = pending_.size() / 2;
  pending_.resize(pending_.size() + 2 * (look_ahead_ - 1), 0.0F);
  Take(pending_.data() + 2 * first, look_ahead_ - 1);
  Emit(out);
  pending_.clear();
}

}  // namespace glassmag::host
