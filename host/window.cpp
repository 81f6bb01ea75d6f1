#include "host/window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <thread>

#include "host/sdl_keys.h"
#include "host/stop_signal.h"

namespace glassmag::host {
namespace {

// The window opens at the largest whole multiple of 640 x 480 that the
// desktop has room for.
constexpr int kBaseWidth = 640;
constexpr int kBaseHeight = 480;
// Further behind the wall clock than this, pacing starts afresh instead of
// running frames back to back to catch up.
constexpr auto kMaxLag = std::chrono::milliseconds(100);

}  // namespace

WindowHost::WindowHost(const Options& options) : options_(options) {}

WindowHost::~WindowHost() {
  audio_.reset();  // before SDL goes
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  if (sdl_started_) SDL_Quit();
}

std::string WindowHost::Open() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // our own handlers end the run
  if (SDL_getenv("SDL_VIDEODRIVER") == nullptr && SDL_getenv("DISPLAY") == nullptr &&
      SDL_getenv("WAYLAND_DISPLAY") == nullptr) {
    return "neither DISPLAY nor WAYLAND_DISPLAY is set";
  }
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return SDL_GetError();
  sdl_started_ = true;
  // Without a display SDL falls back to drivers that draw nowhere; unless the
  // user asked for one of them, that is no window at all.
  const std::string driver = SDL_GetCurrentVideoDriver() != nullptr ? SDL_GetCurrentVideoDriver() : "";
  if ((driver == "offscreen" || driver == "dummy") && SDL_getenv("SDL_VIDEODRIVER") == nullptr) {
    return "no video device, only SDL's " + driver + " driver";
  }
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  int scale = 1;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
    // Leave room for the window's frame.
    scale = std::max(1, std::min((usable.w - 32) / kBaseWidth, (usable.h - 64) / kBaseHeight));
  }
  window_ = SDL_CreateWindow("glassmag", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kBaseWidth * scale,
                             kBaseHeight * scale, flags);
  if (window_ == nullptr) return SDL_GetError();
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
  if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (renderer_ == nullptr) return SDL_GetError();
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  return {};
}

void WindowHost::Start(platform::Pc& pc) {
  if (pc.gf1() != nullptr) {
    audio_ = std::make_unique<AudioOut>();
    const std::string error = audio_->Open();
    if (error.empty()) {
      pc.SetAudioSink(audio_.get());
    } else {
      std::fprintf(stderr, "glassmag: no sound (%s)\n", error.c_str());
      audio_.reset();
    }
  }
  wall_start_ = std::chrono::steady_clock::now();
  emulated_start_ = pc.Now();
}

void WindowHost::PumpEvents(platform::Pc& pc) {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    if (event.type == SDL_QUIT) {
      closed_ = true;
    } else if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
      const SDL_Scancode code = event.key.keysym.scancode;
      const bool alt = (event.key.keysym.mod & KMOD_ALT) != 0;
      if (code == SDL_SCANCODE_RETURN && alt) {
        // Alt+Enter belongs to the window, never to the emulated keyboard.
        if (event.type == SDL_KEYDOWN && event.key.repeat == 0) {
          const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
          SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        }
        continue;
      }
      if (event.key.repeat != 0) continue;  // the emulated keyboard repeats on its own
      if (const auto key = KeyOfScancode(code)) {
        if (event.type == SDL_KEYDOWN) {
          pc.keyboard().Press(*key);
        } else {
          pc.keyboard().Release(*key);
        }
      }
    }
  }
}

void WindowHost::Present(platform::Pc& pc) {
  const platform::Vga::FrameSize size = pc.vga().DisplaySize();
  if (size.width <= 0 || size.height <= 0) return;
  if (texture_ == nullptr || size.width != texture_width_ || size.height != texture_height_) {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, size.width,
                                 size.height);
    texture_width_ = size.width;
    texture_height_ = size.height;
    pixels_.resize(static_cast<std::size_t>(size.width) * size.height);
  }
  if (texture_ == nullptr) return;
  pc.vga().Render(pixels_.data());
  SDL_UpdateTexture(texture_, nullptr, pixels_.data(), size.width * 4);

  // Every mode is shown at 4:3: 320 x 200 and 720 x 400 are stretched.
  int out_w = 0;
  int out_h = 0;
  SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
  const double aspect_w = size.width;
  const double aspect_h = size.width * 3.0 / 4.0;
  double scale = std::min(out_w / aspect_w, out_h / aspect_h);
  if (options_.integer_scale && scale >= 1.0) scale = static_cast<int>(scale);
  SDL_Rect dest;
  dest.w = static_cast<int>(aspect_w * scale);
  dest.h = static_cast<int>(aspect_h * scale);
  dest.x = (out_w - dest.w) / 2;
  dest.y = (out_h - dest.h) / 2;
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, &dest);
  SDL_RenderPresent(renderer_);
}

void WindowHost::Pace(platform::Pc& pc) {
  const auto emulated = std::chrono::nanoseconds((pc.Now() - emulated_start_) / 1000);
  const auto due = wall_start_ + emulated;
  const auto now = std::chrono::steady_clock::now();
  if (now - due > kMaxLag) {
    wall_start_ = now - emulated;  // fell behind (a stall): start pacing afresh
    return;
  }
  std::this_thread::sleep_until(due);
}

bool WindowHost::OnFrame(platform::Pc& pc, std::uint64_t frame) {
  (void)frame;
  PumpEvents(pc);
  if (closed_ || StopSignal() != 0) return false;
  Present(pc);
  Pace(pc);
  return true;
}

void WindowHost::OnStandardOutput(std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
}

}  // namespace glassmag::host
