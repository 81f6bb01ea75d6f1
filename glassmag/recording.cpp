/*
 * Passes the card's sound on to the live device, the WAV writer and the video writer, and keeps
 * track of which writers are open across a run. Start must come before the Pc delivers sound or
 * frames. It installs this object as the audio sink only when something listens. Finish removes it
 * again, then completes or drops each open writer.
 */
#include "glassmag/recording.h"

#include <cstdio>

#include "files/stream.h"
#include "host/run/stop_signal.h"

namespace glassmag::program {

Recording::Recording(const Options& options) : options_(options) {}

std::string Recording::Start(platform::Pc& pc, platform::AudioSink* live) {
  live_ = live;
  if (!options_.wav_path.empty()) {
    // A failed WAV open returns before the video is tried.
    if (std::string error = wav_.Open(options_.wav_path); !error.empty()) return error;
    // The flag is set at once, so that Finish can still drop the WAV if the video open fails after
    // it.
    wav_open_ = true;
  }
  if (!options_.video_path.empty()) {
    if (std::string error = video_.Open(options_.video_path, options_.verbose); !error.empty()) return error;
    video_open_ = true;
  }
  // With no listener the Pc keeps no sink, and OnAudio is never called.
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

namespace {

// What a recording cut short by a stop signal holds, said once per file.
void SayStopped(int signal, const std::string& path, double seconds) {
  std::fprintf(stderr, "glassmag: recording stopped by %s: %s holds the first %.1f s\n",
               files::SignalName(signal).c_str(), path.c_str(), seconds);
}

}  // namespace

std::string Recording::Finish(platform::Pc& pc, bool keep) {
  std::string error;
  // Flushed only for files: live playback alone needs no last samples.
  if ((wav_open_ || video_open_) && pc.gf1() != nullptr) pc.gf1()->Flush();  // the sound up to the last instant
  // The sink is detached before the writers close, so no sound arrives while they finish.
  pc.SetAudioSink(nullptr);
  live_ = nullptr;
  const int signal = host::StopSignal();
  // Emulated time, not wall time: a Now() of 3.5 × kTicksPerSecond prints "3.5 s".
  const double seconds = static_cast<double>(pc.Now()) / static_cast<double>(platform::kTicksPerSecond);
  if (wav_open_) {
    if (keep) {
      error = wav_.Close();
      // Said only when the file closed well and a stop signal ended the run.
      if (error.empty() && signal != 0) SayStopped(signal, options_.wav_path, seconds);
    } else {
      wav_.Abandon();
    }
    wav_open_ = false;
  }
  if (video_open_) {
    std::string video_error;
    if (keep) {
      video_error = video_.Close(pc.vga(), pc.Now());
      if (video_error.empty() && signal != 0) SayStopped(signal, options_.video_path, seconds);
    } else {
      video_.Abandon();
    }
    // The WAV error is kept over the video's, yet the video is still closed or dropped.
    if (error.empty()) error = video_error;
    video_open_ = false;
  }
  return error;
}

}  // namespace glassmag::program
