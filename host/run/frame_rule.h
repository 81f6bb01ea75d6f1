// The frame rule every host follows, so that a key script gives the same
// frames in the window, headless, on the web page, in the tests and in the
// benchmarks: the keys due at frame 1 are pressed before the program runs;
// at retrace F the run ends if F reached the frame limit, else the keys due at
// frame F + 1 are pressed, so that the program sees them during frame F + 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "host/run/key_script.h"
#include "platform/keyboard.h"

namespace glassmag::host {

class FrameRule {
 public:
  FrameRule() = default;
  FrameRule(std::vector<KeyEvent> keys, std::optional<std::uint64_t> frame_limit)
      : keys_(std::move(keys)), frame_limit_(frame_limit) {}

  // Before the program runs: the keys due at frame 1.
  void Start(platform::Keyboard& keyboard) { next_ = ApplyDueKeys(keys_, next_, 1, keyboard); }

  // At retrace `frame`: false when the frame limit ends the run here.
  bool OnFrame(platform::Keyboard& keyboard, std::uint64_t frame) {
    if (frame_limit_ && frame >= *frame_limit_) {
      limit_hit_ = true;
      return false;
    }
    next_ = ApplyDueKeys(keys_, next_, frame + 1, keyboard);
    return true;
  }

  bool limit_hit() const { return limit_hit_; }

 private:
  std::vector<KeyEvent> keys_;
  std::optional<std::uint64_t> frame_limit_;
  std::size_t next_ = 0;
  bool limit_hit_ = false;
};

}  // namespace glassmag::host
