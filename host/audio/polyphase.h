// Stereo sample-rate conversion by a fixed ratio of small whole numbers, the
// case of every sound the card makes: its rate is 617,400 Hz / voices, so 16
// voices to 44,100 Hz is 8 / 7. One Kaiser-windowed sinc, cut at the lower
// rate's Nyquist frequency, tabulated at each of the ratio's phases: an output
// sample is one dot product of kTapsAtNyquist input frames with one row of
// the table (host/audio/polyphase_table.h), with no interpolation between
// rows. Flat within 0.0001 dB up to 89 % of the lower Nyquist frequency and
// 110 dB down from 111 % of it, so the images of everything in the flat
// band are 110 dB down. For the card's
// 38,587.5 Hz to 44,100 Hz: flat to 17 kHz, -1 dB at 18.5 kHz, -3.4 dB at
// 19 kHz; images of 17 kHz and below under -110 dB, images of the top 2 kHz
// only partly lowered but all above 19.3 kHz, where nothing else is added.
// About twice as fast as libsoxr's high recipe, which is flat to 18 kHz and
// steeper above it, for the price of a longer filter.
//
// Output sample n lies at input frame n × down / up, so the output keeps time
// with the input from its first sample; the first and last half filter
// length see silence beyond the ends. The same input gives the same bits
// however it is split into calls and whichever vector unit the host has.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "host/audio/polyphase_table.h"

namespace glassmag::host {

class PolyphaseResampler {
 public:
  static constexpr std::uint32_t kMaxPhases = 4096;    // table rows: above this, interpolating converters do better
  static constexpr std::uint32_t kTapsAtNyquist = 64;  // taps a row when the input is the lower rate
  static constexpr std::uint64_t kMaxDown = 16;        // input rate / output rate at most
  static constexpr double kStopband_dB = 110;

  // The ratio from an input rate of `input_num / input_den` Hz to `output_hz`,
  // when it has at most kMaxPhases phases, goes down by at most kMaxDown and
  // the rates are whole enough.
  static std::optional<RateRatio> SmallRatio(std::uint64_t input_num, std::uint64_t input_den, std::uint32_t output_hz);

  explicit PolyphaseResampler(RateRatio ratio);

  // Converts only once `frames` input frames have gathered (Drain lets out
  // the rest): where no one listens as it plays, each row of a table of many
  // phases then serves many outputs from registers instead of one from
  // memory. The output's bits do not change.
  void HoldInput(std::uint32_t frames) { hold_frames_ = frames; }

  // Interleaved stereo in, the output samples it completes appended to `out`.
  void Process(std::span<const float> interleaved_stereo, std::vector<float>& out);
  // The rest of the output, up to ceil(input frames × up / down) in all, and
  // a fresh start.
  void Drain(std::vector<float>& out);

  // The loops that compute the outputs, the same bits each. By default the
  // best the host has, or the one named by GLASSMAG_RESAMPLER_PATH in the
  // environment ("plain", "avx", "avx512"; one the host lacks is ignored), so
  // that one machine can measure what another host runs; tests choose each
  // in turn (false: the host lacks it).
  enum class Path { kPlain, kAvx, kAvx512 };
  static bool UsePath(std::optional<Path> path);

 private:
  void Reset();
  void Produce(std::uint64_t limit, std::vector<float>& out);

  const RateRatio ratio_;
  std::uint32_t taps_ = 0;
  std::span<const float> rows_;  // (up / 2 + 1) × taps_: built in, or built_rows_
  std::vector<float> built_rows_;
  std::vector<float> frames_;    // the input frames still needed, interleaved, from frame first_
  std::int64_t first_ = 0;       // input frame index of frames_[0] (negative: the silence before the start)
  std::int64_t next_frame_ = 0;  // the next output's input frame and phase
  std::uint32_t next_phase_ = 0;
  std::uint64_t frames_in_ = 0;  // input frames since the start
  std::uint64_t frames_out_ = 0;
  std::uint32_t hold_frames_ = 0;
  std::uint64_t held_frames_ = 0;  // come in since the last conversion
};

}  // namespace glassmag::host
