// The card's sound on its way to a file: nothing before the first row (the
// time the samples take to load is not heard), taken before the card's
// 16-bit limit and resampled to the file's rate (WideOutput), and cut at the
// song's end with a short fade so that it ends without a click.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/audio/sound_file.h"
#include "host/audio/wide_output.h"
#include "player/render_end.h"
#include "player/song_run.h"

namespace glassmag::player {

class RenderSink : public PlayerSink {
 public:
  static constexpr std::uint32_t kHeldBackMs = 250;    // more than the run may go past its end
  static constexpr std::uint32_t kWriteBatchMs = 500;  // written in pieces this long: fewer, larger writes
  // Resampled in pieces this long (card frames): a table row then serves
  // many outputs, and no one is waiting for the sound.
  static constexpr std::uint32_t kResampleBatchFrames = 16384;

  RenderSink(host::SoundFile& file, std::uint32_t rate_hz);

  // From now on the sound counts: the first row is about to play.
  void Open() override { open_ = true; }
  bool Failed() const override { return !error_.empty(); }
  bool WantsWideSamples() const override { return true; }
  void OnWideAudio(std::span<const std::int32_t> interleaved_stereo, std::uint32_t sample_rate_hz) override;
  void OnAudio(std::span<const std::int16_t>, std::uint32_t) override {}  // the wide samples are the ones written
  // Ends the sound `seconds` after Open (all of it when negative), the last
  // kClickFadeMs faded out. The card must have been flushed first.
  std::string Finish(double seconds);
  // --fade: the frames are faded as they are written (before the first).
  void PlanFade(const FadePlan& plan) { plan_ = plan; }

  std::uint32_t rate_hz() const { return rate_hz_; }
  std::uint64_t frames_written() const { return written_; }
  const host::PeakLimiter& limiter() const { return output_.limiter(); }

 private:
  void WriteHeldBeyond(std::size_t keep_frames);

  host::SoundFile& file_;
  const std::uint32_t rate_hz_;
  host::WideOutput output_;
  bool open_ = false;
  std::vector<std::int16_t> held_;  // converted, not written yet
  std::uint64_t written_ = 0;
  std::string error_;
  FadePlan plan_;
};

}  // namespace glassmag::player
