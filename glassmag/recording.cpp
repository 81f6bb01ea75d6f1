#include "glassmag/recording.h"

namespace glassmag::program {

Recording::Recording(const Options& options) : options_(options) {}

std::string Recording::Start(platform::Pc& pc, platform::AudioSink* live) {
  live_ = live;
  if (!options_.wav_path.empty()) {
    if (std::string error = wav_.Open(options_.wav_path); !error.empty()) return error;
    wav_open_ = true;
  }
  if (!options_.video_path.empty()) {
    if (std::string error = video_.Open(options_.video_path, options_.verbose); !error.empty()) return error;
    video_open_ = true;
  }
  if (live_ != nullptr || wav_open_ || video_open_) pc.SetAudioSink(this);
  return {};
}

void Recording::OnAudio(std::span<const std::int16_t> interleaved_stereo, std::uint32_t sample_rate_hz) {
  if (live_ != nullptr) live_->OnAudio(interleaved_stereo, sample_rate_hz);
  if (wav_open_) wav_.OnAudio(interleaved_stereo, sample_rate_hz);
  if (video_open_) video_.OnAudio(interleaved_stereo, sample_rate_hz);
}

void Recording::OnFrame(platform::Pc& pc) {
  if (video_open_) video_.AddFrame(pc.vga(), pc.Now());
}

std::string Recording::Finish(platform::Pc& pc) {
  std::string error;
  if ((wav_open_ || video_open_) && pc.gf1() != nullptr) pc.gf1()->Flush();  // the sound up to the last instant
  pc.SetAudioSink(nullptr);
  live_ = nullptr;
  if (wav_open_) {
    error = wav_.Close();
    wav_open_ = false;
  }
  if (video_open_) {
    const std::string video_error = video_.Close(pc.vga(), pc.Now());
    if (error.empty()) error = video_error;
    video_open_ = false;
  }
  return error;
}

}  // namespace glassmag::program
