/*
 * Opens SDL 2 at run time and fills a table of its audio functions by name; the first call's
 * outcome, the table or the error text, is kept and handed to every later caller.
 */
#include "host/audio/sdl_audio_library.h"

#include <dlfcn.h>

namespace glassmag::host {

std::string OpenSdlAudioLibrary(const char* file, SdlAudioLibrary& functions) {
  const std::string needs = std::string("playing to the audio device needs SDL 2's ") + file;
  void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    return needs + ", which cannot be opened" + (why != nullptr ? std::string(" (") + why + ")" : std::string());
  }
// Each listed function is looked up with dlsym and cast to its own SDL type; the first one missing
// ends the search, naming it.
#define GLASSMAG_SDL_FIND(name)                                               \
  functions.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name)); \
  if (functions.name == nullptr) return needs + " with " #name ", which it lacks";
  GLASSMAG_SDL_AUDIO_FUNCTIONS(GLASSMAG_SDL_FIND)
#undef GLASSMAG_SDL_FIND
  return {};
}

const SdlAudioLibrary* LoadSdlAudioLibrary(std::string& error) {
  struct Loaded {
    SdlAudioLibrary functions;
    std::string error;  // empty when every function was found
  };
  static const Loaded loaded = [] {
    Loaded l;
    l.error = OpenSdlAudioLibrary(kSdlLibraryFile, l.functions);
    return l;
  }();
  error = loaded.error;
  return loaded.error.empty() ? &loaded.functions : nullptr;
}

}  // namespace glassmag::host
