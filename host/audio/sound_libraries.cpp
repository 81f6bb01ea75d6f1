#include <dlfcn.h>

#include "host/audio/internal/sound_libraries.h"

namespace glassmag::host {
namespace {

// Empty when `handle` is open and has every function, else why not.
std::string OpenLibrary(const char* file, const char* needs, void*& handle) {
  handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (handle != nullptr) return {};
  const char* why = dlerror();
  return std::string(needs) + " needs " + file + ", which cannot be opened" +
         (why != nullptr ? std::string(" (") + why + ")" : std::string());
}

template <typename Function>
bool Find(void* handle, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(handle, name));
  return function != nullptr;
}

}  // namespace

#define GLASSMAG_SOUND_LIBRARY_FIND(name)          \
  if (!Find(handle, #name, l.functions.name)) {    \
    l.error = std::string(file) + " lacks " #name; \
    return l;                                      \
  }

const SndfileLibrary* LoadSndfileLibrary(std::string& error) {
  struct Loaded {
    SndfileLibrary functions;
    std::string error;
  };
  static const Loaded loaded = [] {
    Loaded l;
    const char* file = kSndfileLibraryFile;
    void* handle = nullptr;
    l.error = OpenLibrary(file, "writing FLAC, Ogg, W64, RF64 or AIFF (package libsndfile1)", handle);
    if (!l.error.empty()) return l;
    GLASSMAG_SNDFILE_FUNCTIONS(GLASSMAG_SOUND_LIBRARY_FIND)
    return l;
  }();
  error = loaded.error;
  return loaded.error.empty() ? &loaded.functions : nullptr;
}

const SoxrLibrary* LoadSoxrLibrary(std::string& error) {
  struct Loaded {
    SoxrLibrary functions;
    std::string error;
  };
  static const Loaded loaded = [] {
    Loaded l;
    const char* file = kSoxrLibraryFile;
    void* handle = nullptr;
    l.error = OpenLibrary(file, "resampling to a rate our own filter does not take (package libsoxr0)", handle);
    if (!l.error.empty()) return l;
    GLASSMAG_SOXR_FUNCTIONS(GLASSMAG_SOUND_LIBRARY_FIND)
    return l;
  }();
  error = loaded.error;
  return loaded.error.empty() ? &loaded.functions : nullptr;
}

#undef GLASSMAG_SOUND_LIBRARY_FIND

}  // namespace glassmag::host
