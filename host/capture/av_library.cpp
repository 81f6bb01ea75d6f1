/*
 * Opens FFmpeg's four shared libraries by their versioned file names and looks up each function
 * the video writer needs, filling an AvLibrary table. The load runs once, in a function-local
 * static. Its result, either the table or an error, goes to every later caller.
 */
#include "host/capture/internal/av_library.h"

#include <dlfcn.h>

#include <libavutil/macros.h>

namespace glassmag::host {
namespace {

// The major versions the headers describe: the ABI the calls are made for.
#if defined(__APPLE__)
#define GLASSMAG_AV_SONAME(name, major) "lib" #name "." AV_STRINGIFY(major) ".dylib"
#else
#define GLASSMAG_AV_SONAME(name, major) "lib" #name ".so." AV_STRINGIFY(major)
#endif
// For major version 58: libavutil.so.58, or libavutil.58.dylib on Apple.
constexpr const char* kAvutil = GLASSMAG_AV_SONAME(avutil, LIBAVUTIL_VERSION_MAJOR);
constexpr const char* kAvcodec = GLASSMAG_AV_SONAME(avcodec, LIBAVCODEC_VERSION_MAJOR);
constexpr const char* kAvformat = GLASSMAG_AV_SONAME(avformat, LIBAVFORMAT_VERSION_MAJOR);
constexpr const char* kSwscale = GLASSMAG_AV_SONAME(swscale, LIBSWSCALE_VERSION_MAJOR);

struct Loaded {
  AvLibrary functions;
  std::string error;  // empty when every function was found
};

struct Library {
  const char* file;
  void* handle = nullptr;
};

Loaded Load() {
  Loaded loaded;
  Library avutil{kAvutil}, avcodec{kAvcodec}, avformat{kAvformat}, swscale{kSwscale};
  for (Library* library : {&avutil, &avcodec, &avformat, &swscale}) {
    // Kept open for the rest of the run.
    library->handle = dlopen(library->file, RTLD_NOW | RTLD_LOCAL);
    // The first library that fails stops the load; the error names its file and, when dlerror
    // gives one, the loader's reason.
    if (library->handle == nullptr) {
      const char* why = dlerror();
      loaded.error = std::string("--video needs FFmpeg's ") + library->file + ", which cannot be opened" +
                     (why != nullptr ? std::string(" (") + why + ")" : std::string());
      return loaded;
    }
  }
// Each expansion looks one name up in its library's handle and casts it to that function's own
// pointer type; the first missing name ends the load with its error.
#define GLASSMAG_AV_FIND(library, name)                                                                       \
  loaded.functions.name = reinterpret_cast<decltype(&::name)>(dlsym(library.handle, #name));                  \
  if (loaded.functions.name == nullptr) {                                                                     \
    loaded.error = std::string("--video needs FFmpeg's ") + library.file + " with " #name ", which it lacks"; \
    return loaded;                                                                                            \
  }
  GLASSMAG_AV_FUNCTIONS(GLASSMAG_AV_FIND)
#undef GLASSMAG_AV_FIND
  return loaded;
}

}  // namespace

const AvLibrary* LoadAvLibrary(std::string& error) {
  // Initialised once under C++ rules for statics, so a failed load is never retried.
  static const Loaded loaded = Load();
  error = loaded.error;
  return loaded.error.empty() ? &loaded.functions : nullptr;
}

}  // namespace glassmag::host
