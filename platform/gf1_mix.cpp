// The GF1's time and mixer: output samples counted exactly from an epoch, the
// active voices summed into 16-bit stereo, blocks handed to the sink.
#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/gf1.h"

namespace platform {
namespace {

constexpr int kGainBits = 16;  // linear gains are fractions of 1 << kGainBits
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

struct StereoGain {
  std::int32_t left;
  std::int32_t right;
};

StereoGain GainOf(const Gf1Voice& v) {
  return {Gain(v.volume, kPanAttenuation[v.pan & 0x0F]), Gain(v.volume, kPanAttenuation[15 - (v.pan & 0x0F)])};
}

// Output samples from now on in which the voice's address steps stay within
// its bounds and its ramp makes no update: within them every step is the
// plain one (address plus or minus the increment, the ramp counting down).
std::size_t SteadySamples(const Gf1Voice& v) {
  std::size_t steady = SIZE_MAX;
  // A countdown at 0 wraps round to 65535 first.
  if (v.Ramping()) steady = v.ramp_countdown == 0 ? 0xFFFFu : v.ramp_countdown - 1u;
  if (v.Playing()) {
    const std::uint32_t increment = v.frequency >> 1;
    const bool down = (v.control & kGf1Decreasing) != 0;
    // Distance to the bound, or none when the next step already passes it.
    const bool within = down ? v.address >= v.start + std::uint64_t{increment}
                             : std::uint64_t{v.address} + increment <= v.end;
    if (!within) return 0;
    if (increment != 0) {
      const std::uint32_t room = down ? v.address - v.start : v.end - v.address;
      steady = std::min<std::size_t>(steady, room / increment);
    }
  }
  return steady;
}

constexpr std::uint32_t kDramAddressMask = Gf1::kDramBytes - 1;
constexpr std::uint32_t kFractionMask = (1u << kGf1FractionBits) - 1;

// Gf1Voice::Sample, for one sample width.
template <bool kWide>
std::int32_t SampleAt(const std::uint8_t* dram, std::uint32_t address) {
  const std::uint32_t at = address >> kGf1FractionBits;
  const auto fraction = static_cast<std::int32_t>(address & kFractionMask);
  std::int32_t here = 0;
  std::int32_t next = 0;
  if constexpr (kWide) {
    auto word = [dram](std::uint32_t sample) {
      const std::uint32_t byte = (sample & 0xC0000) | ((sample & 0x1FFFF) << 1);
      return static_cast<std::int32_t>(static_cast<std::int16_t>(
          static_cast<std::uint16_t>(dram[byte & kDramAddressMask] | dram[(byte + 1) & kDramAddressMask] << 8)));
    };
    here = word(at);
    next = word((at + 1) & kDramAddressMask);
  } else {
    here = static_cast<std::int8_t>(dram[at & kDramAddressMask]) * 256;
    next = static_cast<std::int8_t>(dram[(at + 1) & kDramAddressMask]) * 256;
  }
  return here + (((next - here) * fraction) >> kGf1FractionBits);
}

template <bool kWide>
std::uint32_t MixSteady(std::uint32_t address, std::int32_t step, StereoGain gain, const std::uint8_t* dram,
                        std::int32_t* out, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::int32_t sample = SampleAt<kWide>(dram, address);
    out[2 * i] += (sample * gain.left) >> kGainBits;
    out[2 * i + 1] += (sample * gain.right) >> kGainBits;
    address += static_cast<std::uint32_t>(step);
  }
  return address;
}

// `count` samples of a steady stretch (see SteadySamples) into `out`.
void MixRun(Gf1Voice& v, StereoGain gain, const std::uint8_t* dram, std::int32_t* out, std::size_t count) {
  std::int32_t step = 0;
  if (v.Playing()) {
    const auto increment = static_cast<std::int32_t>(v.frequency >> 1);
    step = (v.control & kGf1Decreasing) ? -increment : increment;
  }
  if (gain.left == 0 && gain.right == 0) {
    v.address += static_cast<std::uint32_t>(step) * static_cast<std::uint32_t>(count);  // silent: only moves on
  } else if (v.control & kGf1Data16) {
    v.address = MixSteady<true>(v.address, step, gain, dram, out, count);
  } else {
    v.address = MixSteady<false>(v.address, step, gain, dram, out, count);
  }
  if (v.Ramping()) v.ramp_countdown = static_cast<std::uint16_t>(v.ramp_countdown - count);
}

}  // namespace

std::uint64_t Gf1::FramesDueAt(Ticks t) const {
  if (t <= epoch_) return 0;
  const Wide period_scale = static_cast<Wide>(active_voices_) * kTicksPerSecond;
  return static_cast<std::uint64_t>(static_cast<Wide>(t - epoch_) * kMasterClock_hz / period_scale);
}

Ticks Gf1::TimeOfFrame(std::uint64_t frame) const {
  const Wide num = static_cast<Wide>(frame) * static_cast<Wide>(active_voices_) * kTicksPerSecond;
  return epoch_ + static_cast<Ticks>((num + kMasterClock_hz - 1) / kMasterClock_hz);
}

void Gf1::UpdateNextEvent() { next_event_ = TimeOfFrame(frames_since_epoch_ + (kBlockFrames - block_fill_)); }

void Gf1::CatchUp() {
  const std::uint64_t due = FramesDueAt(clock_.now);
  while (frames_since_epoch_ < due) {
    const auto room = static_cast<std::uint64_t>(kBlockFrames - block_fill_);
    MixFrames(static_cast<std::uint32_t>(std::min(due - frames_since_epoch_, room)));
    if (block_fill_ == kBlockFrames) EmitBlock();
  }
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
  epoch_ = clock_.now;
  frames_since_epoch_ = 0;
  UpdateNextEvent();
}

void Gf1::EmitBlock() {
  if (sink_ != nullptr) {
    if (!wide_block_.empty()) {
      sink_->OnWideAudio(std::span<const std::int32_t>(wide_block_.data(), std::size_t{block_fill_} * 2), OutputRate_hz());
    }
    sink_->OnAudio(std::span<const std::int16_t>(block_.data(), std::size_t{block_fill_} * 2), OutputRate_hz());
  }
  block_fill_ = 0;
}

void Gf1::MixFrames(std::uint32_t count) {
  const std::span<std::int32_t> accumulator(accumulator_.data(), std::size_t{count} * 2);
  std::fill(accumulator.begin(), accumulator.end(), 0);
  if (reset_ & 0x01) {  // in reset the voices stand still
    for (int v = 0; v < active_voices_; ++v) MixGf1Voice(voices_[static_cast<std::size_t>(v)], dram_, accumulator);
  }
  line_out_.Process(accumulator);
  std::int16_t* out = block_.data() + std::size_t{block_fill_} * 2;
  if (Silent()) {
    std::fill(out, out + accumulator.size(), std::int16_t{0});
  } else {
    for (std::size_t i = 0; i < accumulator.size(); ++i) {
      out[i] = static_cast<std::int16_t>(std::clamp(accumulator[i], -32768, 32767));
    }
  }
  if (!wide_block_.empty()) {
    std::int32_t* wide = wide_block_.data() + std::size_t{block_fill_} * 2;
    if (Silent()) {
      std::fill(wide, wide + accumulator.size(), 0);
    } else {
      std::copy(accumulator.begin(), accumulator.end(), wide);
    }
  }
  block_fill_ += count;
  frames_since_epoch_ += count;
  frames_total_ += count;
}

void MixGf1Voice(Gf1Voice& voice, std::span<const std::uint8_t> dram, std::span<std::int32_t> accumulator) {
  StereoGain gain = GainOf(voice);
  if (!voice.Playing() && !voice.Ramping()) {
    // Nothing moves: the voice holds one sample at one volume.
    const std::int32_t sample = voice.Sample(dram);
    const std::int32_t left = (sample * gain.left) >> kGainBits;
    const std::int32_t right = (sample * gain.right) >> kGainBits;
    if (left == 0 && right == 0) return;
    for (std::size_t i = 0; i < accumulator.size(); i += 2) {
      accumulator[i] += left;
      accumulator[i + 1] += right;
    }
    return;
  }
  const std::size_t frames = accumulator.size() / 2;
  std::size_t i = 0;
  while (i < frames) {
    // A run of samples in which the address meets no bound and the ramp
    // makes no update goes through the plain loop; the sample at a bound or
    // an update takes the voice's own steps.
    const std::size_t run = std::min(frames - i, SteadySamples(voice));
    if (run > 0) {
      MixRun(voice, gain, dram.data(), accumulator.data() + 2 * i, run);
      i += run;
      continue;
    }
    const std::int32_t sample = voice.Sample(dram);
    accumulator[2 * i] += (sample * gain.left) >> kGainBits;
    accumulator[2 * i + 1] += (sample * gain.right) >> kGainBits;
    voice.StepAddress();
    if (voice.StepVolume()) gain = GainOf(voice);
    ++i;
  }
}

}  // namespace platform
