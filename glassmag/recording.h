// Where a run goes besides the screen: the card's sound to the window's
// audio device, the WAV file of --wav and the video of --video (with the
// pictures), any of them at once.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "glassmag/options.h"
#include "host/audio/wav_writer.h"
#include "host/capture/video_writer.h"
#include "platform/audio.h"
#include "platform/pc.h"

namespace glassmag::program {

class Recording : public platform::AudioSink {
 public:
  explicit Recording(const Options& options);

  // Opens the files asked for and routes the card's sound to them and to
  // `live` (may be null); an empty string on success.
  std::string Start(platform::Pc& pc, platform::AudioSink* live);
  void OnAudio(std::span<const std::int16_t> interleaved_stereo, std::uint32_t sample_rate_hz) override;
  // At every retrace, before anything else looks at the frame.
  void OnFrame(platform::Pc& pc);
  // The sound up to the last instant, then the files completed and put in
  // place; an empty string on success. A run ended by a stop signal keeps
  // what it recorded, and says so. Without `keep` (the run failed) the
  // recordings are dropped and the old files stand.
  std::string Finish(platform::Pc& pc, bool keep);

 private:
  const Options& options_;
  platform::AudioSink* live_ = nullptr;
  host::WavWriter wav_;
  bool wav_open_ = false;
  host::VideoWriter video_;
  bool video_open_ = false;
};

}  // namespace glassmag::program
