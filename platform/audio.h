// Where a sound device's output goes: blocks of 16-bit stereo samples at the
// device's own rate, in the order the device computed them.
#pragma once

#include <cstdint>
#include <span>

namespace glassmag::platform {

class AudioSink {
 public:
  virtual ~AudioSink() = default;
  // `interleaved_stereo` holds left, right, left, right, ...; it is only valid
  // during the call. The rate may change between blocks (the wave-table card's
  // rate follows its number of active voices).
  virtual void OnAudio(std::span<const std::int16_t> interleaved_stereo, std::uint32_t sample_rate_hz) = 0;

  // A sink that wants them also gets the device's own wider sums, before
  // they were limited to 16 bits, just before the same block's OnAudio (a
  // player that keeps headroom of its own instead of clipping). Asked once,
  // when the sink is set.
  virtual bool WantsWideSamples() const { return false; }
  virtual void OnWideAudio(std::span<const std::int32_t> interleaved_stereo, std::uint32_t sample_rate_hz) {
    (void)interleaved_stereo;
    (void)sample_rate_hz;
  }

  // A sink that wants them also gets each voice's own part of those sums
  // (a player writing every channel to a file of its own), each through an
  // output stage of its own that runs as the device's does and is silent
  // where the device is: a part is what the voice alone would give. The
  // stages round apart, so the parts add up to the sums to within a step
  // each. Called for every voice the device mixes, in order, before the
  // same block's OnWideAudio. Asked once, when the sink is set.
  virtual bool WantsVoiceSums() const { return false; }
  virtual void OnVoiceAudio(int voice, std::span<const std::int32_t> interleaved_stereo, std::uint32_t sample_rate_hz) {
    (void)voice;
    (void)interleaved_stereo;
    (void)sample_rate_hz;
  }
};

}  // namespace glassmag::platform
