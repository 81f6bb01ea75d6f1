// The headless runner: no window and no audio device; the run script's keys
// in, its frames out, as fast as the CPU allows or in real time.
#pragma once

#include <chrono>
#include <cstdint>

#include "glassmag/dos_output.h"
#include "glassmag/options.h"
#include "glassmag/recording.h"
#include "glassmag/run_script.h"
#include "platform/pc.h"

namespace glassmag::program {

class HeadlessHost : public platform::Host {
 public:
  HeadlessHost(const Options& options, RunScript& script, Recording& recording, DosOutput& output);

  void Start();
  bool OnFrame(platform::Pc& pc, std::uint64_t frame) override;
  void OnStandardOutput(std::string_view bytes) override { output_.Write(bytes); }

 private:
  const Options& options_;
  RunScript& script_;
  Recording& recording_;
  DosOutput& output_;
  std::chrono::steady_clock::time_point wall_start_;
};

}  // namespace glassmag::program
