// The SDL2 window: the VGA picture at 4:3, keys to the emulated keyboard,
// the card's sound to the audio device, frames paced against the wall clock
// with the process asleep in between. The run script (--keys, --frames,
// --shots) drives it as it drives the headless runner.
//
// A frame equal to the last one shown is not sent again. With a graphics
// card the picture goes through SDL's accelerated renderer; where OpenGL is
// drawn by the processor (no card, a virtual display) the window's own
// surface takes only the changed rows, scaled here, since a software GL
// driver spends far more on scaling and presenting than the emulation does.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "glassmag/dos_output.h"
#include "glassmag/options.h"
#include "glassmag/recording.h"
#include "glassmag/run_script.h"
#include "glassmag/window/window_scale.h"
#include "host/audio/audio_out.h"
#include "host/run/screen_start.h"
#include "platform/pc.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_KeyboardEvent;

namespace glassmag::program {

class WindowHost : public platform::Host {
 public:
  WindowHost(const Options& options, RunScript& script, Recording& recording, DosOutput& output);
  ~WindowHost() override;
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  // Opens the window; an empty string on success, else why not.
  std::string Open();
  // Opens the audio device when the machine has a card; the sink for the
  // card's sound, or null without one.
  platform::AudioSink* StartAudio(platform::Pc& pc);
  void Start(platform::Pc& pc);
  bool OnFrame(platform::Pc& pc, std::uint64_t frame) override;
  void OnStandardOutput(std::string_view bytes) override { output_.Write(bytes); }
  bool closed() const { return closed_; }

  // --watch: `changed` is asked once a frame, and true ends the run so that
  // the next can start (restart()); `status` gives a line for the title bar.
  void Watch(std::function<bool()> changed, std::function<std::string()> status);
  bool restart() const { return restart_; }
  // A fresh machine's run on its way to a screen: the frames on the way are
  // neither shown nor heard, and the picture of the run before stays.
  void Begin(platform::Pc& pc, const host::ScreenApproach& approach);

 private:
  void PumpEvents(platform::Pc& pc);
  // True when the key event belongs to the window (Alt+Enter, Ctrl+F5).
  bool HostKey(platform::Pc& pc, const SDL_KeyboardEvent& key);
  void ToggleFullscreen();
  bool WindowManagerRuns();
  void SaveScreenshot(platform::Pc& pc);
  void Present(platform::Pc& pc);
  void PresentRenderer(platform::Vga::FrameSize size, const std::vector<host::Block>& changed);
  void PresentSurface(platform::Vga::FrameSize size, const std::vector<host::Block>& changed, bool whole);
  void Pace(platform::Pc& pc);
  void SetTitle(const std::string& title);
  void UpdateTitle();

  const Options& options_;
  RunScript& script_;
  Recording& recording_;
  DosOutput& output_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int texture_width_ = 0;
  int texture_height_ = 0;
  // The frame being made and the last one shown, at the mode's size.
  host::ChangedPicture picture_;
  std::vector<platform::Vga::Columns> drawn_;  // what of each row the VGA drew anew
  // The whole window is drawn at the next frame (opened, resized, exposed).
  bool redraw_ = true;
  // The window's surface as last drawn, when there is no renderer.
  const void* surface_ = nullptr;
  int surface_width_ = 0;
  int surface_height_ = 0;
  PictureScaler scaler_;
  std::vector<std::uint32_t> staging_;     // scaled rows for surfaces not in 0xRRGGBB
  std::unique_ptr<host::AudioOut> audio_;  // null without a card or an audio device
  bool closed_ = false;
  bool sdl_started_ = false;
  std::chrono::steady_clock::time_point wall_start_;
  platform::Ticks emulated_start_ = 0;
  // Keys whose press was the window's: their release is the window's too.
  std::set<int> host_keys_down_;
  // Full screen drawn by ourselves where no window manager does it.
  bool own_fullscreen_ = false;
  int windowed_x_ = 0, windowed_y_ = 0, windowed_w_ = 0, windowed_h_ = 0;
  // A message in the title bar until this time.
  std::chrono::steady_clock::time_point title_until_{};
  std::string title_shown_ = "glassmag";
  // --watch.
  std::function<bool()> changed_;
  std::function<std::string()> status_;
  bool restart_ = false;
  host::ScreenApproach approach_;
  bool approaching_ = false;
};

}  // namespace glassmag::program
