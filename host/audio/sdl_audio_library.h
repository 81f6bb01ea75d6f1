// SDL 2 for the audio device, opened the first time the sound goes there.
// Linked to the player it would be loaded at every start with its forty-odd
// dependencies (X11, Wayland, PulseAudio, D-Bus...): about 3.6 ms of the
// dynamic loader's time in every run, 4 % of rendering a song to a file,
// which never uses it. In the magazine, which links SDL for its window, the
// same name finds the copy already loaded.
#pragma once

#include <SDL.h>

#include <string>

namespace glassmag::host {

// Every SDL function the audio output calls.
// One function a line (the formatter would run them together).
// clang-format off
#define GLASSMAG_SDL_AUDIO_FUNCTIONS(X) \
  X(SDL_InitSubSystem) \
  X(SDL_QuitSubSystem) \
  X(SDL_GetError) \
  X(SDL_OpenAudioDevice) \
  X(SDL_CloseAudioDevice) \
  X(SDL_GetQueuedAudioSize) \
  X(SDL_QueueAudio) \
  X(SDL_PauseAudioDevice)
// clang-format on

struct SdlAudioLibrary {
#define GLASSMAG_SDL_MEMBER(name) decltype(&::name) name = nullptr;
  GLASSMAG_SDL_AUDIO_FUNCTIONS(GLASSMAG_SDL_MEMBER)
#undef GLASSMAG_SDL_MEMBER
};

// SDL 2's file name, the same for every SDL 2 release.
#if defined(__APPLE__)
inline constexpr const char* kSdlLibraryFile = "libSDL2-2.0.0.dylib";
#else
inline constexpr const char* kSdlLibraryFile = "libSDL2-2.0.so.0";
#endif

// Opens SDL 2 once; later calls give the same answer. Null when it cannot be
// opened or lacks a function, with `error` saying which.
const SdlAudioLibrary* LoadSdlAudioLibrary(std::string& error);

// Opens `file` and fills `functions` from it: empty on success, else why
// not. The library stays open for the rest of the run.
std::string OpenSdlAudioLibrary(const char* file, SdlAudioLibrary& functions);

}  // namespace glassmag::host
