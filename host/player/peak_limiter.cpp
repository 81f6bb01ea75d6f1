#include "host/player/peak_limiter.h"

#include <algorithm>
#include <cmath>

namespace glassmag::player {
namespace {

// Rounded half away from zero; the same on every machine, and no call into
// the maths library for each sample.
std::int16_t ToInt16(float sample) {
  const float scaled = sample * 32768.0F;
  // copysign instead of a test of the sign: no branch to mispredict (-0 and
  // +0 both round to 0 either way).
  const auto rounded = static_cast<std::int32_t>(scaled + std::copysign(0.5F, scaled));
  return static_cast<std::int16_t>(std::min(std::max(rounded, -32768), 32767));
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

PeakLimiter::PeakLimiter(std::uint32_t rate_hz)
    : look_ahead_(std::max<std::size_t>(1, std::size_t{rate_hz} * kLookAhead_us / 1'000'000)),
      release_(static_cast<float>(std::exp(-1000.0 / (static_cast<double>(rate_hz) * kRelease_ms)))),
      delayed_(2 * look_ahead_, 0.0F),
      needed_(look_ahead_, 1.0F),
      released_(look_ahead_, 1.0F),
      released_sum_(static_cast<double>(look_ahead_)) {}

bool PeakLimiter::Step(float left, float right, std::int16_t* out) {
  const std::size_t slot = slot_;
  slot_ = slot + 1 == look_ahead_ ? 0 : slot + 1;  // also the oldest frame, once the ring is full
  delayed_[2 * slot] = left;
  delayed_[2 * slot + 1] = right;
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
  if (frames_in_ < look_ahead_) ++frames_in_;
  if (frames_in_ < look_ahead_) return false;  // the first output frame is look_ahead_ - 1 behind
  float gain = 1.0F;
  if (releasing_ != 0) {
    gain = std::min(1.0F, static_cast<float>(released_sum_ / static_cast<double>(look_ahead_)));
    ++frames_limited_;
    least_gain_ = std::min(least_gain_, gain);
  }
  out[0] = ToInt16(delayed_[2 * slot_] * gain);
  out[1] = ToInt16(delayed_[2 * slot_ + 1] * gain);
  ++frames_out_;
  return true;
}

void PeakLimiter::Process(std::span<const float> samples, std::vector<std::int16_t>& out) {
  const std::size_t frames = samples.size() / 2;
  const std::size_t at = out.size();
  out.resize(at + 2 * frames);  // at most a frame out for each in
  std::int16_t* to = out.data() + at;
  for (std::size_t i = 0; i < frames; ++i) {
    const float left = samples[2 * i];
    const float right = samples[2 * i + 1];
    // Nothing within reach is limited and this frame needs nothing: the gain
    // is exactly 1 and Step would only pass the oldest frame on.
    if (needing_ == 0 && releasing_ == 0 && frames_in_ == look_ahead_ &&
        !(std::max(std::fabs(left), std::fabs(right)) > kCeiling)) {
      const std::size_t slot = slot_;
      slot_ = slot + 1 == look_ahead_ ? 0 : slot + 1;
      delayed_[2 * slot] = left;
      delayed_[2 * slot + 1] = right;
      to[0] = ToInt16(delayed_[2 * slot_]);
      to[1] = ToInt16(delayed_[2 * slot_ + 1]);
      to += 2;
      ++frames_out_;
      continue;
    }
    if (Step(left, right, to)) to += 2;
  }
  out.resize(static_cast<std::size_t>(to - out.data()));
  frames_given_ += frames;
}

void PeakLimiter::Flush(std::vector<std::int16_t>& out) {
  std::int16_t frame[2];
  while (frames_out_ < frames_given_) {
    if (Step(0.0F, 0.0F, frame)) out.insert(out.end(), frame, frame + 2);
  }
}

}  // namespace glassmag::player
