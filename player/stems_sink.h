// The card's sound as one file per channel (its voice: the driver plays
// channel c + 1 on voice c) beside the whole mix, all the same length and
// sample-aligned, in one run: the card hands each voice's part of its sums
// through a line output stage of its own (AudioSink::OnVoiceAudio), and
// each part takes the way the mix takes: its own resampler, the same cut
// and fades. The mix
// is written exactly as -o writes it; the stems are rounded so that they add
// up to it (player/stem_rounding.h). The peak limiter is the mix's alone:
// where it lowers a peak (the card would clip there), the stems add up to
// the mix as it was before.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/audio/peak_limiter.h"
#include "host/audio/resampler.h"
#include "host/audio/sound_file.h"
#include "player/render_end.h"
#include "player/song_run.h"

namespace glassmag::player {

class StemsSink : public PlayerSink {
 public:
  // `stems[v]`: the file for voice v, or null for none; none may be `mix`.
  StemsSink(host::SoundFile& mix, std::vector<host::SoundFile*> stems, std::uint32_t rate_hz);
  ~StemsSink() override;

  void Open() override { open_ = true; }
  bool Failed() const override { return !error_.empty(); }
  bool WantsWideSamples() const override { return true; }
  bool WantsVoiceSums() const override { return true; }
  void OnVoiceAudio(int voice, std::span<const std::int32_t> sums, std::uint32_t card_rate_hz) override;
  void OnWideAudio(std::span<const std::int32_t> sums, std::uint32_t card_rate_hz) override;
  void OnAudio(std::span<const std::int16_t>, std::uint32_t) override {}
  void PlanFade(const FadePlan& plan) { plan_ = plan; }
  // As RenderSink::Finish, for every file.
  std::string Finish(double seconds);

  // Whether voice v's stem has a sample other than 0.
  bool Sounded(int voice) const;
  std::uint64_t frames_written() const { return written_; }
  const host::PeakLimiter& limiter() const { return limiter_; }
  // Samples (left and right apart) where the stems could not add up to the
  // mix written: only where the limiter lowered it.
  std::uint64_t samples_apart() const { return apart_; }
  // Samples where a stem was rounded the other way for the sum's sake.
  std::uint64_t samples_moved() const { return moved_; }

 private:
  struct Stem;
  void WriteHeld(std::size_t frames, std::size_t click_fade);
  std::size_t HeldFrames() const;

  host::SoundFile& mix_file_;
  const std::uint32_t rate_hz_;
  std::vector<std::unique_ptr<Stem>> stems_;  // in voice order, those with a file
  host::FloatResampler resampler_;
  host::PeakLimiter limiter_;
  std::vector<float> card_, converted_;
  std::vector<std::int16_t> mix_;     // as -o writes it, not written yet
  std::vector<std::int16_t> target_;  // the same before the limiter
  std::vector<std::int16_t> out_;
  bool open_ = false;
  FadePlan plan_;
  std::uint64_t written_ = 0;
  std::uint64_t apart_ = 0;
  std::uint64_t moved_ = 0;
  std::string error_;
};

}  // namespace glassmag::player
