// The headless runner: no window and no audio device. Key scripts in, frames
// out as image files and sound as a WAV file, as fast as the CPU allows or in
// real time.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "host/options.h"
#include "host/wav_writer.h"
#include "platform/pc.h"

namespace glassmag::host {

class HeadlessHost : public platform::Host {
 public:
  explicit HeadlessHost(const Options& options);

  // Keys due at the start of frame 1, before the program runs.
  void Start(platform::Pc& pc);
  bool OnFrame(platform::Pc& pc, std::uint64_t frame) override;
  void OnStandardOutput(std::string_view bytes) override;
  // Saves the last frame if it was not saved yet and completes the WAV file.
  void Finish(platform::Pc& pc);

  bool frame_limit_hit() const { return frame_limit_hit_; }
  const std::string& error() const { return error_; }

 private:
  bool WantShot(std::uint64_t frame) const;
  bool SaveShot(platform::Pc& pc, std::uint64_t frame);
  void ApplyKeys(platform::Pc& pc, std::uint64_t frame);

  const Options& options_;
  std::size_t next_key_ = 0;
  std::uint64_t last_saved_ = 0;
  bool frame_limit_hit_ = false;
  std::string error_;
  std::vector<std::uint32_t> pixels_;
  WavWriter wav_;
  std::chrono::steady_clock::time_point wall_start_;
};

}  // namespace glassmag::host
