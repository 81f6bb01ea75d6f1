// What the command line asks of a run, the same in the window and headless:
// keys pressed at given frames, a frame limit, and frames saved as pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "glassmag/options.h"
#include "host/run/frame_rule.h"
#include "platform/pc.h"

namespace glassmag::program {

class RunScript {
 public:
  explicit RunScript(const Options& options);

  // Makes the shots folder and presses the keys due at the start of frame 1,
  // before the program runs; false (with error()) when the folder cannot be
  // made.
  bool Start(platform::Pc& pc);
  // At retrace `frame`: saves the frame if asked, stops at the frame limit,
  // then presses the keys due at the next frame. False: end the run.
  bool OnFrame(platform::Pc& pc, std::uint64_t frame);
  // Saves the last frame if it was not saved yet.
  void Finish(platform::Pc& pc);

  bool frame_limit_hit() const { return rule_.limit_hit(); }
  const std::string& error() const { return error_; }

 private:
  bool WantShot(std::uint64_t frame) const;
  bool SaveShot(platform::Pc& pc, std::uint64_t frame);

  const Options& options_;
  host::FrameRule rule_;
  std::uint64_t last_saved_ = 0;
  std::string error_;
  std::vector<std::uint32_t> pixels_;
};

}  // namespace glassmag::program
