#include "glassmag/window/window.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "host/capture/screenshot.h"
#include "host/run/stop_signal.h"

namespace glassmag::program {
namespace {

// The window opens at the largest whole multiple of 640 x 480 that the
// desktop has room for.
constexpr int kBaseWidth = 640;
constexpr int kBaseHeight = 480;
// Further behind the wall clock than this, pacing starts afresh instead of
// running frames back to back to catch up.
constexpr auto kMaxLag = std::chrono::milliseconds(100);
// How long the title bar says where a screenshot went.
constexpr auto kTitleMessage = std::chrono::seconds(4);
constexpr const char* kTitle = "glassmag";

// Whether OpenGL is drawn by the processor for this window (Mesa's llvmpipe
// or softpipe on a virtual display, a system's generic fallback), or missing.
// The window's own context is asked: a window of its own for the question
// would come and go under the feet of tools that list the display's windows.
bool SoftwareGl(SDL_Window* window) {
  if ((SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL) == 0) return true;
  bool software = true;
  if (SDL_GLContext context = SDL_GL_CreateContext(window); context != nullptr) {
    using GetString = const GLubyte*(APIENTRY*)(GLenum);
    const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const GLubyte* name = get_string != nullptr ? get_string(GL_RENDERER) : nullptr;
    if (name != nullptr) {
      std::string lower(reinterpret_cast<const char*>(name));
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      software = false;
      for (const char* word : {"llvmpipe", "softpipe", "software", "swrast", "gdi generic"}) {
        if (lower.find(word) != std::string::npos) software = true;
      }
    }
    SDL_GL_DeleteContext(context);
  }
  return software;
}

}  // namespace

WindowHost::WindowHost(const Options& options, RunScript& script, Recording& recording, DosOutput& output)
    : options_(options), script_(script), recording_(recording), output_(output) {}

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
  int scale = 1;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
    // Leave room for the window's frame.
    scale = std::max(1, std::min((usable.w - 32) / kBaseWidth, (usable.h - 64) / kBaseHeight));
  }
  const auto create = [&](Uint32 flags) {
    return SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kBaseWidth * scale,
                            kBaseHeight * scale, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | flags);
  };
  window_ = create(SDL_WINDOW_OPENGL);
  if (window_ == nullptr) window_ = create(0);  // no OpenGL at all
  if (window_ == nullptr) return SDL_GetError();
  // A renderer the user names in SDL_RENDER_DRIVER is used as asked.
  if (SDL_getenv("SDL_RENDER_DRIVER") != nullptr || !SoftwareGl(window_)) {
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  }
  if (renderer_ == nullptr) {
    // X11 has its own surface in shared memory; left alone, SDL would put
    // a GL texture between it and the window again.
    if (driver == "x11") SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_GetWindowSurface(window_) == nullptr) {
      renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
      if (renderer_ == nullptr) return SDL_GetError();
    }
  }
  if (options_.fullscreen) ToggleFullscreen();
  return {};
}

platform::AudioSink* WindowHost::StartAudio(platform::Pc& pc) {
  if (pc.gf1() == nullptr) return nullptr;
  audio_ = std::make_unique<host::AudioOut>();
  if (const std::string error = audio_->Open(options_.verbose); !error.empty()) {
    std::fprintf(stderr, "glassmag: no sound (%s)\n", error.c_str());
    audio_.reset();
    return nullptr;
  }
  return audio_.get();
}

void WindowHost::Start(platform::Pc& pc) {
  wall_start_ = std::chrono::steady_clock::now();
  emulated_start_ = pc.Now();
}

void WindowHost::SetTitle(const std::string& title) {
  if (title == title_shown_) return;
  SDL_SetWindowTitle(window_, title.c_str());
  title_shown_ = title;
}

// A message of the moment (a screenshot) for a few seconds, else the
// watched set's trouble while there is any, else the program's name.
void WindowHost::UpdateTitle() {
  const auto now = std::chrono::steady_clock::now();
  if (title_until_ != std::chrono::steady_clock::time_point{} && now < title_until_) return;
  title_until_ = {};
  const std::string status = status_ ? status_() : std::string();
  SetTitle(status.empty() ? std::string(kTitle) : std::string(kTitle) + " - " + status);
}

void WindowHost::SaveScreenshot(platform::Pc& pc) {
  std::string error;
  const std::filesystem::path path = host::SaveScreenshot(pc, host::ScreenshotFolder(&std::getenv), error);
  if (path.empty()) {
    std::fprintf(stderr, "glassmag: screenshot not saved: %s\n", error.c_str());
    SetTitle(std::string(kTitle) + " - screenshot not saved: " + error);
  } else {
    SetTitle(std::string(kTitle) + " - saved " + path.string());
  }
  title_until_ = std::chrono::steady_clock::now() + kTitleMessage;
}

bool WindowHost::HostKey(platform::Pc& pc, const SDL_KeyboardEvent& key) {
  const SDL_Scancode code = key.keysym.scancode;
  if (key.type == SDL_KEYUP) {
    // The release of a key whose press was ours, even if Alt or Ctrl went first.
    return host_keys_down_.erase(code) > 0;
  }
  const bool alt = (key.keysym.mod & KMOD_ALT) != 0;
  const bool ctrl = (key.keysym.mod & KMOD_CTRL) != 0;
  const bool ours =
      (alt && (code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER)) || (ctrl && code == SDL_SCANCODE_F5);
  if (!ours) return false;
  host_keys_down_.insert(code);
  if (key.repeat != 0) return true;
  if (code == SDL_SCANCODE_F5) {
    SaveScreenshot(pc);
  } else {
    ToggleFullscreen();
  }
  return true;
}

void WindowHost::PumpEvents(platform::Pc& pc) {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    if (event.type == SDL_QUIT) {
      closed_ = true;
    } else if (event.type == SDL_WINDOWEVENT) {
      // Anything that may have lost or moved the picture on screen.
      redraw_ = redraw_ || event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || event.window.event == SDL_WINDOWEVENT_SHOWN ||
                event.window.event == SDL_WINDOWEVENT_RESTORED;
    } else if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
      if (HostKey(pc, event.key)) continue;
      if (event.key.repeat != 0) continue;  // the emulated keyboard repeats on its own
      // SDL's scancodes are USB usages, as the PC's key table has them.
      if (const auto key = platform::KeyByUsage(event.key.keysym.scancode)) {
        if (event.type == SDL_KEYDOWN) {
          pc.keyboard().Press(*key);
        } else {
          pc.keyboard().Release(*key);
        }
      }
    }
  }
  UpdateTitle();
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

void WindowHost::Watch(std::function<bool()> changed, std::function<std::string()> status) {
  changed_ = std::move(changed);
  status_ = std::move(status);
}

void WindowHost::Begin(platform::Pc& pc, const host::ScreenApproach& approach) {
  restart_ = false;
  approach_ = approach;
  approaching_ = true;
  pc.SetAudioSink(nullptr);  // unheard until the screen is up
  approach_.Start(pc);
}

bool WindowHost::OnFrame(platform::Pc& pc, std::uint64_t frame) {
  PumpEvents(pc);
  if (closed_ || host::StopSignal() != 0) return false;
  if (changed_ && changed_()) {
    restart_ = true;
    return false;
  }
  if (approaching_) {
    // The way to the screen runs as fast as it can, with the last picture
    // of the run before still on screen.
    if (approach_.Unseen(pc, frame)) return true;
    approaching_ = false;
    pc.SetAudioSink(audio_.get());
    Start(pc);
  }
  recording_.OnFrame(pc);
  if (!script_.OnFrame(pc, frame)) return false;
  Present(pc);
  Pace(pc);
  return true;
}

}  // namespace glassmag::program
