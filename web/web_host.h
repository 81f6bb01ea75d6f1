// The page's host: the same PC and magazine as the native program, driven
// from JavaScript. Frames go out as RGBA for a canvas, the card's sound as
// blocks at its own rate, keys come in between frames.
//
// Two ways to run:
// - paced: after each frame that reaches the time the page asked for, the
//   frame is shown and the run waits (the page resumes it from
//   requestAnimationFrame with the next target), so the emulated clock is
//   the one the picture and the sound follow;
// - test: a key script and a frame limit, as fast as possible, as the
//   headless runner does; frame N is left for the page to show.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/run/changed_picture.h"
#include "host/run/frame_rule.h"
#include "host/run/key_script.h"
#include "host/run/screen_start.h"
#include "platform/audio.h"
#include "platform/pc.h"

namespace glassmag::web {

struct WebRunConfig {
  platform::DosDate date;
  bool card = true;
  bool paced = true;
  std::vector<host::KeyEvent> keys;          // test runs only
  std::optional<std::uint64_t> frame_limit;  // test runs only
  // Paced runs: the screen to start at, the way glassmag --watch does
  // (host/run/screen_start.h): the way there runs as fast as possible,
  // neither shown nor heard.
  std::optional<host::Screen> start;
};

// What the page supplies: in the browser these are JavaScript functions
// (glassmag_library.js, reached through web_main.cpp); a native test can
// supply its own.
class PageLink {
 public:
  virtual ~PageLink() = default;
  // Shows a frame of RGBA pixels (row by row, 4 bytes a pixel) of which
  // only `changed` differs from the frame shown before; the buffer stays
  // the same while the size does. An unchanged frame is not presented.
  virtual void Present(const std::uint8_t* rgba, int width, int height, const host::Block& changed) = 0;
  // Interleaved stereo at the card's rate.
  virtual void Audio(const std::int16_t* interleaved_stereo, std::size_t frames, std::uint32_t rate_hz) = 0;
  // Suspends the run until the page's next frame; returns the emulated time
  // in milliseconds the run may go on to.
  virtual double WaitFrame(double emulated_ms) = 0;
};

class WebHost : public platform::Host, public platform::AudioSink {
 public:
  WebHost(const WebRunConfig& config, PageLink& page);

  // Keys due at the start of frame 1, before the program runs.
  void Start(platform::Pc& pc);
  bool OnFrame(platform::Pc& pc, std::uint64_t frame) override;
  void OnAudio(std::span<const std::int16_t> interleaved_stereo, std::uint32_t sample_rate_hz) override;
  // Shows the current frame: what changed since the last one shown.
  void Present(platform::Pc& pc);
  // Ends a paced run at its next frame.
  void RequestStop() { stop_requested_ = true; }

 private:
  const WebRunConfig& config_;
  PageLink& page_;
  host::FrameRule rule_;
  host::ScreenApproach approach_;
  bool fast_forward_ = false;
  double target_ms_ = 0;
  bool stop_requested_ = false;
  // The frame being rendered and the one shown last (0xAARRGGBB), and the
  // shown one as the canvas takes it (R, G, B, A bytes in each word).
  host::ChangedPicture picture_;
  std::vector<platform::Vga::Columns> drawn_;  // what of each row the VGA drew anew
  std::vector<std::uint32_t> rgba_;
};

}  // namespace glassmag::web
