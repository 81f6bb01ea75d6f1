// The SDL2 window: the VGA picture at 4:3, keys to the emulated keyboard,
// the card's sound to the audio device, frames paced against the wall clock
// with the process asleep in between.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/audio_out.h"
#include "host/options.h"
#include "platform/pc.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace glassmag::host {

class WindowHost : public platform::Host {
 public:
  explicit WindowHost(const Options& options);
  ~WindowHost() override;
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  // Opens the window; an empty string on success, else why not.
  std::string Open();
  void Start(platform::Pc& pc);
  bool OnFrame(platform::Pc& pc, std::uint64_t frame) override;
  void OnStandardOutput(std::string_view bytes) override;
  bool closed() const { return closed_; }

 private:
  void PumpEvents(platform::Pc& pc);
  void Present(platform::Pc& pc);
  void Pace(platform::Pc& pc);

  const Options& options_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int texture_width_ = 0;
  int texture_height_ = 0;
  std::vector<std::uint32_t> pixels_;
  std::unique_ptr<AudioOut> audio_;  // null without a card or an audio device
  bool closed_ = false;
  bool sdl_started_ = false;
  std::chrono::steady_clock::time_point wall_start_;
  platform::Ticks emulated_start_ = 0;
};

}  // namespace glassmag::host
