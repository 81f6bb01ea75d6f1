// The GF1's time and mixer: output samples counted exactly from an epoch, the
// active voices summed into 16-bit stereo, blocks handed to the sink.
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <numeric>

#include "platform/gf1.h"
#include "platform/gf1_stretch.h"

namespace glassmag::platform {
namespace {

constexpr int kGainBits = kGf1GainBits;  // linear gains are fractions of 1 << kGainBits
constexpr int kPanPositions = 16;

// The chip's log-to-linear rule: each exponent step doubles, the mantissa is
// linear within the step. Volume FFFh is just below full scale.
constexpr std::array<std::int32_t, kGf1VolumeMax + 1> MakeLinearGains() {
  std::array<std::int32_t, kGf1VolumeMax + 1> gains{};
  for (std::size_t v = 0; v < gains.size(); ++v) {
    const std::int64_t exponent = static_cast<std::int64_t>(v >> 8);
    const std::int64_t mantissa = static_cast<std::int64_t>(v & 0xFF);
    gains[v] = static_cast<std::int32_t>(((256 + mantissa) << exponent) >> 8);
  }
  return gains;
}
constexpr std::array<std::int32_t, kGf1VolumeMax + 1> kLinearGain = MakeLinearGains();

// How much a pan position takes off the far side, in log volume steps (256 a
// doubling): 128 × log2(15 / (15 − p)) rounded, so that the two sides' powers
// add up to the same at every position; position 15 silences the left side.
constexpr std::array<int, kPanPositions> kPanAttenuation = {0,   13,  26,  41,  57,  75,  94,  116,
                                                            141, 169, 203, 244, 297, 372, 500, kGf1VolumeMax};

std::int32_t Gain(std::uint16_t volume, int attenuation) {
  return kLinearGain[static_cast<std::size_t>(std::max(0, volume - attenuation))];
}

using StereoGain = Gf1StereoGain;

StereoGain GainOf(const Gf1Voice& v) {
  return {Gain(v.volume, kPanAttenuation[v.pan & 0x0F]), Gain(v.volume, kPanAttenuation[15 - (v.pan & 0x0F)])};
}

// Output samples from now on in which the voice's address steps stay within
// its bounds: within them every step is the plain one (address plus or minus
// the increment).
std::size_t SteadySamples(const Gf1Voice& v) {
  if (!v.Playing()) return SIZE_MAX;
  const std::uint32_t increment = v.frequency >> 1;
  const bool down = (v.control & kGf1Decreasing) != 0;
  // Distance to the bound, or none when the next step already passes it.
  const bool within =
      down ? v.address >= v.start + std::uint64_t{increment} : std::uint64_t{v.address} + increment <= v.end;
  if (!within) return 0;
  if (increment == 0) return SIZE_MAX;
  const std::uint32_t room = down ? v.address - v.start : v.end - v.address;
  return room / increment;
}

// Output samples up to and including the next ramp update (a countdown at 0
// wraps round to 65535 first).
std::size_t SamplesToRampUpdate(const Gf1Voice& v) {
  if (!v.Ramping()) return SIZE_MAX;
  return v.ramp_countdown == 0 ? 0x10000u : v.ramp_countdown;
}

// `count` samples of a steady stretch (see SteadySamples) into `out`, or
// only the voice's steps when nothing is summed.
template <bool kSum>
void MixRun(Gf1Voice& v, StereoGain gain, const std::uint8_t* dram, std::int32_t* out, std::size_t count) {
  std::int32_t step = 0;
  if (v.Playing()) {
    const auto increment = static_cast<std::int32_t>(v.frequency >> 1);
    step = (v.control & kGf1Decreasing) ? -increment : increment;
  }
  if (!kSum || (gain.left == 0 && gain.right == 0)) {
    v.address += static_cast<std::uint32_t>(step) * static_cast<std::uint32_t>(count);  // silent: only moves on
  } else if (v.control & kGf1Data16) {
    v.address = MixGf1Stretch16(dram, v.address, step, gain, out, count);
  } else {
    v.address = MixGf1Stretch8(dram, v.address, step, gain, out, count);
  }
  if (v.Ramping()) v.ramp_countdown = static_cast<std::uint16_t>(v.ramp_countdown - count);
}

template <bool kSum>
void MixVoice(Gf1Voice& voice, std::span<const std::uint8_t> dram, std::int32_t* sums, std::size_t frames) {
  StereoGain gain = GainOf(voice);
  if (!voice.Playing() && !voice.Ramping()) {
    if (!kSum) return;
    // Nothing moves: the voice holds one sample at one volume.
    const std::int32_t sample = voice.Sample(dram);
    const std::int32_t left = (sample * gain.left) >> kGainBits;
    const std::int32_t right = (sample * gain.right) >> kGainBits;
    if (left != 0 || right != 0) AddGf1Held(left, right, sums, frames);
    return;
  }
  std::size_t i = 0;
  while (i < frames) {
    // A run of samples in which the address meets no bound goes through the
    // plain loop at one gain, up to the sample whose ramp update changes the
    // gain for the next; the sample at a bound takes the voice's own steps.
    const std::size_t to_update = SamplesToRampUpdate(voice);
    const std::size_t run = std::min({frames - i, SteadySamples(voice), to_update});
    if (run > 0) {
      MixRun<kSum>(voice, gain, dram.data(), kSum ? sums + 2 * i : nullptr, run);
      i += run;
      if (run == to_update) {  // the run's last sample is the update's: the countdown ran out
        voice.ramp_countdown = 1;
        voice.StepVolume();
        if (kSum) gain = GainOf(voice);
      }
      continue;
    }
    if (kSum) {
      const std::int32_t sample = voice.Sample(dram);
      sums[2 * i] += (sample * gain.left) >> kGainBits;
      sums[2 * i + 1] += (sample * gain.right) >> kGainBits;
    }
    voice.StepAddress();
    if (voice.StepVolume() && kSum) gain = GainOf(voice);
    ++i;
  }
}

}  // namespace

void Gf1::StartEpoch() {
  const std::uint64_t period_scale = static_cast<std::uint64_t>(active_voices_) * kTicksPerSecond;
  const std::uint64_t common = std::gcd(kMasterClockHz, period_scale);
  frame_num_ = kMasterClockHz / common;
  frame_den_ = period_scale / common;
  epoch_ = clock_.now;
  frames_since_epoch_ = 0;
  next_frame_time_ = TimeOfFrame(1);
  next_event_frame_ = ~std::uint64_t{0};
  UpdateNextEvent();
}

// Both give exactly the 128-bit results; the wide form is only needed when a
// rate has run unchanged for more than an hour.
std::uint64_t Gf1::FramesDueAt(Ticks t) const {
  if (t <= epoch_) return 0;
  const std::uint64_t span = t - epoch_;
  if (span <= std::numeric_limits<std::uint64_t>::max() / frame_num_) return span * frame_num_ / frame_den_;
  return static_cast<std::uint64_t>(static_cast<Wide>(span) * frame_num_ / frame_den_);
}

Ticks Gf1::TimeOfFrame(std::uint64_t frame) const {
  if (frame <= (std::numeric_limits<std::uint64_t>::max() - frame_num_) / frame_den_) {
    return epoch_ + (frame * frame_den_ + frame_num_ - 1) / frame_num_;
  }
  const Wide num = static_cast<Wide>(frame) * frame_den_;
  return epoch_ + static_cast<Ticks>((num + frame_num_ - 1) / frame_num_);
}

void Gf1::UpdateNextEvent() {
  const std::uint64_t frame = frames_since_epoch_ + (kBlockFrames - block_fill_);
  if (frame == next_event_frame_) return;  // unchanged since the last access
  next_event_frame_ = frame;
  next_event_ = TimeOfFrame(frame);
}

void Gf1::CatchUp() {
  if (clock_.now < next_frame_time_) return;  // most port accesses: no sample due yet
  const std::uint64_t due = FramesDueAt(clock_.now);
  while (frames_since_epoch_ < due) {
    const auto room = static_cast<std::uint64_t>(kBlockFrames - block_fill_);
    MixFrames(static_cast<std::uint32_t>(std::min(due - frames_since_epoch_, room)));
    if (block_fill_ == kBlockFrames) EmitBlock();
  }
  next_frame_time_ = TimeOfFrame(frames_since_epoch_ + 1);
}

void Gf1::FireEvent() {
  CatchUp();
  UpdateNextEvent();
}

void Gf1::Flush() {
  CatchUp();
  if (block_fill_ > 0) EmitBlock();
  UpdateNextEvent();
}

void Gf1::SetActiveVoices(int count) {
  count = std::clamp(count, kMinActiveVoices, kVoices);
  if (count == active_voices_) return;
  // The samples so far belong to the old rate; the new one counts from now.
  CatchUp();
  if (block_fill_ > 0) EmitBlock();
  active_voices_ = count;
  StartEpoch();
}

std::int32_t* Gf1::VoicePart(int voice) {
  return voice_blocks_.data() + (std::size_t{kBlockFrames} * static_cast<std::size_t>(voice) + block_fill_) * 2;
}

void Gf1::ClearVoicePart(int voice, std::size_t samples) { std::fill_n(VoicePart(voice), samples, 0); }

// Each part through its own line output, as the sum goes through the
// card's: in reset the voices stand still and give nothing, and a card
// without its DAC or line out is heard as silence after its stage ran.
void Gf1::VoicePartsOut(std::size_t samples) {
  const bool running = (reset_ & 0x01) != 0;
  const bool silent = Silent();
  for (int v = 0; v < active_voices_; ++v) {
    if (!running) ClearVoicePart(v, samples);
    voice_line_outs_[static_cast<std::size_t>(v)].Process(std::span<std::int32_t>(VoicePart(v), samples));
    if (silent) ClearVoicePart(v, samples);
  }
}

void Gf1::MixVoices(std::span<std::int32_t> accumulator) {
  const bool apart = !voice_blocks_.empty();
  for (int v = 0; v < active_voices_; ++v) {
    Gf1Voice& voice = voices_[static_cast<std::size_t>(v)];
    if ((heard_voices_ >> v & 1u) == 0) {
      AdvanceGf1Voice(voice, accumulator.size() / 2);
      if (apart) ClearVoicePart(v, accumulator.size());
    } else if (!apart) {
      MixGf1Voice(voice, dram_, accumulator);
    } else {
      // Each voice into its own part first, then added: integers, so the
      // sum is the same whatever the order.
      std::int32_t* part = VoicePart(v);
      ClearVoicePart(v, accumulator.size());
      MixGf1Voice(voice, dram_, std::span<std::int32_t>(part, accumulator.size()));
      for (std::size_t i = 0; i < accumulator.size(); ++i) accumulator[i] += part[i];
    }
  }
}

void Gf1::EmitBlock() {
  if (sink_ != nullptr) {
    if (!voice_blocks_.empty()) {
      for (int v = 0; v < active_voices_; ++v) {
        const std::int32_t* part = voice_blocks_.data() + std::size_t{kBlockFrames} * static_cast<std::size_t>(v) * 2;
        sink_->OnVoiceAudio(v, std::span<const std::int32_t>(part, std::size_t{block_fill_} * 2), OutputRate_hz());
      }
    }
    if (!wide_block_.empty()) {
      sink_->OnWideAudio(std::span<const std::int32_t>(wide_block_.data(), std::size_t{block_fill_} * 2),
                         OutputRate_hz());
    }
    sink_->OnAudio(std::span<const std::int16_t>(block_.data(), std::size_t{block_fill_} * 2), OutputRate_hz());
  }
  block_fill_ = 0;
}

void Gf1::MixFrames(std::uint32_t count) {
  std::int16_t* out = block_.data() + std::size_t{block_fill_} * 2;
  if (sink_ == nullptr) {
    // Nobody listens: the voices move on (their addresses, ramps and IRQs
    // are the program's to see) and nothing is summed. A sink attached later
    // hears the line output from rest.
    if (reset_ & 0x01) {
      for (int v = 0; v < active_voices_; ++v) AdvanceGf1Voice(voices_[static_cast<std::size_t>(v)], count);
    }
    std::fill(out, out + std::size_t{count} * 2, std::int16_t{0});
  } else {
    MixAndFilter(count, out);
  }
  block_fill_ += count;
  frames_since_epoch_ += count;
  frames_total_ += count;
}

void Gf1::MixAndFilter(std::uint32_t count, std::int16_t* out) {
  // A sink that wants the sums before the 16-bit limit gets them where they
  // are added up, in its block, rather than in a copy.
  std::int32_t* sums = wide_block_.empty() ? accumulator_.data() : wide_block_.data() + std::size_t{block_fill_} * 2;
  const std::span<std::int32_t> accumulator(sums, std::size_t{count} * 2);
  std::fill(accumulator.begin(), accumulator.end(), 0);
  if (reset_ & 0x01) MixVoices(accumulator);  // in reset the voices stand still
  line_out_.Process(accumulator);
  if (!voice_blocks_.empty()) VoicePartsOut(accumulator.size());
  if (Silent()) {
    std::fill(out, out + accumulator.size(), std::int16_t{0});
    std::fill(accumulator.begin(), accumulator.end(), 0);
  } else {
    LimitGf1Sums(accumulator.data(), out, accumulator.size());
  }
}

void MixGf1Voice(Gf1Voice& voice, std::span<const std::uint8_t> dram, std::span<std::int32_t> accumulator) {
  MixVoice<true>(voice, dram, accumulator.data(), accumulator.size() / 2);
}

void AdvanceGf1Voice(Gf1Voice& voice, std::size_t frames) { MixVoice<false>(voice, {}, nullptr, frames); }

}  // namespace glassmag::platform
