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
// needs to stay within the ceiling, released towards 1 over kReleaseMs,
// then averaged over kLookAhead frames: it starts falling kLookAhead frames
// before a peak, reaches what the peak needs at the peak, and never steps.
// Where no frame in reach needs less than 1 the gain is exactly 1, so the
// samples pass unchanged. The output is kLookAhead - 1 frames behind the
// input; Flush lets out the rest. While nothing is limited, runs of frames
// within the ceiling only have their gain of 1 noted, and every frame the
// gains are known for is converted to 16 bits in one pass.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace glassmag::host {

// A sample of full scale 1.0 to 16 bits as the limiter writes it: rounded
// half away from zero in float, the same on every machine.
std::int16_t FloatToInt16(float sample);

class PeakLimiter {
 public:
  static constexpr float kCeiling = 32766.0F / 32768.0F;  // a 16-bit sample of 32767 counts as clipped
  static constexpr std::uint32_t kLookAheadUs = 2000;
  static constexpr std::uint32_t kReleaseMs = 50;

  explicit PeakLimiter(std::uint32_t rate_hz);

  // Interleaved stereo, full scale 1.0, in; 16-bit samples appended to `out`.
  void Process(std::span<const float> interleaved_stereo, std::vector<std::int16_t>& out);
  // The frames still held back (at the end of the sound).
  void Flush(std::vector<std::int16_t>& out);

  // Frames whose gain was below 1, and the least gain, so far.
  std::uint64_t frames_limited() const { return frames_limited_; }
  float least_gain() const { return least_gain_; }

 private:
  // Takes `frames` frames from `in` on (the next after those taken before) into the gains.
  void Take(const float* in, std::size_t frames);
  // One frame into the limiting; the gain of the frame look_ahead_ - 1 before it.
  float Step(float left, float right);
  // Notes the gain of the frame look_ahead_ - 1 before the newest, `frames` times.
  void Decide(std::size_t frames, float gain);
  // Converts the frames whose gains are known.
  void Emit(std::vector<std::int16_t>& out);

  const std::size_t look_ahead_;    // frames, at least 1
  const float release_;             // per frame: what is left of the distance to gain 1
  std::vector<float> pending_;      // the input not yet out, two a frame
  std::size_t decided_ = 0;         // samples at the front of pending_ (and the input after it) whose gains are known
  std::vector<float> gains_;        // their gains, one a sample, once one is below 1 (else all are 1)
  std::uint64_t frames_taken_ = 0;  // into the gains
  // Rings of look_ahead_ frames, indexed by the frame count modulo it.
  std::vector<float> needed_;    // the gain each input frame needs
  std::vector<float> released_;  // the held-and-released gain
  std::size_t needing_ = 0;      // frames in needed_ below 1
  std::size_t releasing_ = 0;    // frames in released_ below 1
  float gain_ = 1;               // the released gain of the newest frame
  double released_sum_;          // of released_, for the average
  std::size_t slot_ = 0;         // where the next frame goes in the rings
  std::uint64_t frames_limited_ = 0;
  float least_gain_ = 1;
};

}  // namespace glassmag::host
