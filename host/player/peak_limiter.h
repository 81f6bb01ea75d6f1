// The player's last stage before 16 bits: a look-ahead peak limiter that
// leaves every sample within full scale exactly as it is and brings the rare
// peaks beyond it down smoothly instead of clipping them.
//
// The card's sum of voices can pass full scale (icefront.s3m does, by about
// 1 dB, some forty times): the card saturates there, as the real one does,
// and the magazine keeps that. The player takes the card's wide sums instead
// (AudioSink::OnWideAudio), resamples them in float, and limits here.
//
// The gain for each frame is the least one any frame in the next kLookAhead
// needs to stay within the ceiling, released towards 1 over kRelease_ms,
// then averaged over kLookAhead frames: it starts falling kLookAhead frames
// before a peak, reaches what the peak needs at the peak, and never steps.
// Where no frame in reach needs less than 1 the gain is exactly 1, so the
// samples pass unchanged. The output is kLookAhead - 1 frames behind the
// input; Flush lets out the rest.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace glassmag::player {

class PeakLimiter {
 public:
  static constexpr float kCeiling = 32766.0F / 32768.0F;  // a 16-bit sample of 32767 counts as clipped
  static constexpr std::uint32_t kLookAhead_us = 2000;
  static constexpr std::uint32_t kRelease_ms = 50;

  explicit PeakLimiter(std::uint32_t rate_hz);

  // Interleaved stereo, full scale 1.0, in; 16-bit samples appended to `out`.
  void Process(std::span<const float> interleaved_stereo, std::vector<std::int16_t>& out);
  // The frames still held back (at the end of the sound).
  void Flush(std::vector<std::int16_t>& out);

  // Frames whose gain was below 1, and the least gain, so far.
  std::uint64_t frames_limited() const { return frames_limited_; }
  float least_gain() const { return least_gain_; }

 private:
  // One frame in; writes a frame to `out` and returns true once the look-ahead is full.
  bool Step(float left, float right, std::int16_t* out);

  const std::size_t look_ahead_;  // frames, at least 1
  const float release_;           // per frame: what is left of the distance to gain 1
  // Rings of look_ahead_ frames, indexed by the frame count modulo it.
  std::vector<float> delayed_;    // the input, two a frame
  std::vector<float> needed_;     // the gain each input frame needs
  std::vector<float> released_;   // the held-and-released gain
  std::size_t needing_ = 0;       // frames in needed_ below 1
  std::size_t releasing_ = 0;     // frames in released_ below 1
  float gain_ = 1;                // the released gain of the newest frame
  double released_sum_;           // of released_, for the average
  std::size_t slot_ = 0;            // where the next frame goes in the rings
  std::size_t frames_in_ = 0;       // stepped through, up to look_ahead_
  std::uint64_t frames_given_ = 0;  // given to Process
  std::uint64_t frames_out_ = 0;
  std::uint64_t frames_limited_ = 0;
  float least_gain_ = 1;
};

}  // namespace glassmag::player
